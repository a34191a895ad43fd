// SPDX-License-Identifier: MIT
// Start-up, the main loop's marker file and the shut-down of linerec.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/linebox/line_box.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic.h"
#include "tests/support/recorder_world.h"

namespace recorder_test {
namespace {

namespace fs = std::filesystem;

constexpr uint8_t kTakenVectors[] = {0x0F, 0x08, 0x09, 0x1B};

struct MachineHooks {
  pc::InterruptHandler vectors[4];
  uint8_t master_mask, slave_mask;

  static MachineHooks Of(pc::Machine& machine) {
    MachineHooks hooks{};
    for (int i = 0; i < 4; ++i) hooks.vectors[i] = machine.Vector(kTakenVectors[i]);
    hooks.master_mask = machine.Pics().MasterMask();
    hooks.slave_mask = machine.Pics().SlaveMask();
    return hooks;
  }
  void ExpectSameAs(const MachineHooks& other) const {
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(vectors[i], other.vectors[i]) << "vector " << int(kTakenVectors[i]);
    }
    EXPECT_EQ(master_mask, other.master_mask);
    EXPECT_EQ(slave_mask, other.slave_mask);
  }
};

bool ChannelDirectoriesOn(const World& world, char drive) {
  for (char digit = '1'; digit <= '8'; ++digit) {
    if (!fs::is_directory(fs::path(world.Folder(drive)) / std::string(1, digit))) return false;
  }
  return true;
}

TEST(RecorderStartUp, TakesOverFourVectorsAndAllLinesThenGivesThemBack) {
  World world;
  pc::Machine& machine = world.Computer().Machine();
  MachineHooks before = MachineHooks::Of(machine);
  bool seen_running = false;
  world.Computer().At(1.0, [&] {
    MachineHooks running = MachineHooks::Of(machine);
    for (int i = 0; i < 4; ++i) EXPECT_NE(running.vectors[i], before.vectors[i]);
    EXPECT_EQ(running.master_mask, 0);
    EXPECT_EQ(running.slave_mask, 0);
    seen_running = true;
  });
  world.RunAndExitAt(2.0);
  EXPECT_TRUE(seen_running);
  MachineHooks::Of(machine).ExpectSameAs(before);
}

TEST(RecorderStartUp, DriveParameterPutsTheChannelDirectories) {
  struct Row {
    std::vector<std::string> args;
    char drive;
  };
  const std::vector<Row> rows = {
      {{}, 'C'},     {{"0"}, 'C'},  {{"3"}, 'C'},  {{"4"}, 'D'}, {{"x"}, 'C'},
      {{"4x"}, 'C'}, {{"+4"}, 'D'}, {{"26"}, 'Z'}, {{"1"}, 'A'}, {{"4", "7"}, 'D'},
  };
  for (const Row& row : rows) {
    World world;
    world.MapDrive('A');
    world.MapDrive('D');
    world.MapDrive('Z');
    world.RunAndExitAt(1.0, row.args);
    std::string label = row.args.empty() ? "none" : row.args[0];
    EXPECT_TRUE(ChannelDirectoriesOn(world, row.drive)) << label;
    for (char other : {'A', 'C', 'D', 'Z'}) {
      if (other != row.drive) {
        EXPECT_FALSE(ChannelDirectoriesOn(world, other)) << label;
      }
    }
  }
}

// Numbers that name no drive letter stop the recorder as numbers above 255 do.
TEST(RecorderStartUp, DriveNumbersWithoutALetterStopWithRangeErrorBeforeInstalling) {
  for (const char* parameter : {"27", "255", "256", "-1", "99999999999999999999"}) {
    World world;
    MachineHooks before = MachineHooks::Of(world.Computer().Machine());
    EXPECT_EQ(world.Run({parameter}), 201) << parameter;
    MachineHooks::Of(world.Computer().Machine()).ExpectSameAs(before);
    EXPECT_NE(world.Computer().StandardError().find("Runtime error 201"), std::string::npos);
    EXPECT_TRUE(FilesBelow(world.Folder('C')).empty());
    EXPECT_FALSE(ChannelDirectoriesOn(world, 'C'));
  }
}

TEST(RecorderStartUp, ExitCodeSettingOtherThanOneToTwentyNineDigitsIsRefused) {
  for (const std::string& value :
       std::vector<std::string>{"12a", "-5837", " 5837", "5837 ", std::string(30, '7'), "+1"}) {
    World world;
    world.SetEnvironment("LINEREC_EXIT_CODE", value);
    MachineHooks before = MachineHooks::Of(world.Computer().Machine());
    EXPECT_EQ(world.Run(), 2) << value;
    EXPECT_EQ(world.Computer().StandardError(), "LINEREC_EXIT_CODE: must be 1 to 29 digits\n");
    MachineHooks::Of(world.Computer().Machine()).ExpectSameAs(before);
    EXPECT_FALSE(ChannelDirectoriesOn(world, 'C'));
  }
}

TEST(RecorderStartUp, ExitCodeSettingChoosesTheDigitsThatEndTheRecorder) {
  for (const std::string& code : {std::string("0"), std::string(29, '9'), std::string("0123")}) {
    World world;
    world.SetEnvironment("LINEREC_EXIT_CODE", code);
    world.Keys("1 5837<Enter>");
    world.TypeExitCode(2.0, code);
    world.Computer().PowerOffAt(40);
    EXPECT_EQ(world.Run(), 0) << code;
    EXPECT_GT(world.Computer().Machine().NowNs(), 2'000'000'000);
    EXPECT_EQ(world.Computer().StandardError().find(code), std::string::npos);
    EXPECT_EQ(world.Computer().StandardOutput().find(code), std::string::npos);
  }
}

TEST(RecorderMainLoop, MarkerFileExistsExactlyWhileNoRecordingIsOpen) {
  World world;
  world.BoxScript("2 1 3 noise:1\n");
  std::vector<std::pair<double, bool>> seen;
  for (double t : {1.0, 3.0, 4.9, 7.0, 9.0}) {
    world.Computer().At(t, [&world, &seen, t] {
      seen.push_back({t, world.FileExists("11$$.DAT")});
    });
  }
  world.RunAndExitAt(10.0);
  const std::vector<std::pair<double, bool>> expected = {
      {1.0, true}, {3.0, false}, {4.9, false}, {7.0, true}, {9.0, true}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(world.Recordings(0).size(), 1u);
}

TEST(RecorderMainLoop, LeavingDuringARecordedCallLeavesTheMarkerAbsent) {
  World world;
  world.BoxScript("2 1 60 noise:1\n");
  world.RunAndExitAt(5.0);
  EXPECT_FALSE(world.FileExists("11$$.DAT"));
  std::vector<RecordingFile> files = world.Recordings(0);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].decoded.signature_matches);
  EXPECT_GT(files[0].decoded.samples.size(), 2u * 7860);
}

TEST(RecorderMainLoop, ExistingReadOnlyMarkerIsLeftAlone) {
  World world;
  std::string marker = world.Folder('C') + "/11$$.DAT";
  std::ofstream(marker) << "kept";
  ::chmod(marker.c_str(), 0444);
  world.RunAndExitAt(2.0);
  std::ifstream in(marker);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "kept");
  struct stat info {};
  ASSERT_EQ(::stat(marker.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0444u);
}

// A marker the recorder may not erase as it stands never costs a call: a read-only one loses
// its attribute and goes while the recording is open, a folder of its name is left alone.
TEST(RecorderMainLoop, MarkerThatCannotBeErasedAsItStandsNeverStopsRecording) {
  for (bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "folder" : "read-only file");
    World world;
    std::string marker = world.Folder('C') + "/11$$.DAT";
    if (folder) {
      ASSERT_EQ(::mkdir(marker.c_str(), 0755), 0);
    } else {
      std::ofstream(marker) << "kept";
      ::chmod(marker.c_str(), 0444);
    }
    world.BoxScript("2 1 3 noise:1\n8 1 3 noise:2\n");
    bool present_during_call = true;
    world.Computer().At(4.0, [&] { present_during_call = world.FileExists("11$$.DAT"); });
    world.RunAndExitAt(14.0);
    EXPECT_EQ(world.Computer().StandardError().find("Runtime error"), std::string::npos);
    EXPECT_EQ(world.Recordings(0).size(), 2u);
    for (const RecordingFile& file : world.Recordings(0))
      EXPECT_GT(file.decoded.samples.size(), 2u * 7860);
    struct stat info {};
    ASSERT_EQ(::stat(marker.c_str(), &info), 0);
    EXPECT_EQ(S_ISDIR(info.st_mode), folder);
    EXPECT_EQ(present_during_call, folder);
  }
}

// Without a drive C: there is no marker file, and the lines on D: are recorded all the same.
TEST(RecorderMainLoop, NoDriveCForTheMarkerStillRecordsOnTheRecordingDrive) {
  World world(false);
  world.MapDrive('D');
  world.BoxScript("2 1 3 noise:1\n");
  world.RunAndExitAt(8.0, {"4"});
  EXPECT_TRUE(ChannelDirectoriesOn(world, 'D'));
  EXPECT_EQ(world.Recordings(0, 'D').size(), 1u);
  EXPECT_EQ(world.Computer().StandardError().find("Runtime error"), std::string::npos);
}

}  // namespace
}  // namespace recorder_test

namespace recorder_test {
namespace {

// The disk fills up at each write of a call in turn: the recorder stops with the disk write
// error, gives back vectors and masks first, and the blocks written before are in the file.
TEST(RecorderMainLoop, FullDiskStopsWithTheWriteErrorAndKeepsWhatWasWritten) {
  for (int blocks = 0; blocks <= 5; ++blocks) {
    SCOPED_TRACE(blocks);
    World world;
    uint64_t free_bytes = uint64_t(blocks) * 1024 + 300;
    world.SetDiskFree('C', free_bytes);
    world.BoxScript("2 1 20 noise:21\n");
    world.Computer().Box()->RecordSentSamples(true);
    pc::Machine& machine = world.Computer().Machine();
    MachineHooks before = MachineHooks::Of(machine);
    world.Computer().PowerOffAt(30);
    EXPECT_EQ(world.Run(), 101);
    MachineHooks::Of(machine).ExpectSameAs(before);
    EXPECT_NE(world.Computer().StandardError().find("Runtime error 101"), std::string::npos);
    std::vector<RecordingFile> files = world.Recordings(0);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].bytes.size(), free_bytes);
    std::vector<uint8_t> whole_blocks(files[0].bytes.begin(),
                                      files[0].bytes.begin() + long(blocks) * 1024);
    if (blocks == 0) continue;
    common::DecodedRecording decoded = common::DecodeRecording(whole_blocks);
    std::vector<uint8_t> expected =
        ExpectedRecordings(SentCalls(world.Computer(), world.BoxProgram(), 1))[0];
    ASSERT_LE(decoded.samples.size(), expected.size());
    EXPECT_TRUE(std::equal(decoded.samples.begin(), decoded.samples.end(), expected.begin()));
    EXPECT_GT(decoded.samples.size(), size_t(blocks) * 900);
  }
}

}  // namespace
}  // namespace recorder_test
