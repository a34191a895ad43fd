// SPDX-License-Identifier: MIT
// The channel service: when a call gets its file, what the file receives and when, the status
// field of each channel, the alarm, and the names of recordings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/linebox/line_box.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "platform/pc/pit.h"
#include "recorder/private/channels.h"
#include "tests/platform/dos/dos_fixture.h"
#include "tests/recorder/raw_frames.h"
#include "tests/support/recorder_world.h"
#include "tests/support/temp_folder.h"

namespace recorder_test {
namespace {

namespace fs = std::filesystem;

struct Status {
  std::string text;  // the 18 cells of the field, code page 866
  uint8_t attr;
  bool operator==(const Status&) const = default;
};

Status Field(const std::string& utf8, uint8_t attr) {
  std::string text = Cp866(utf8);
  text.resize(18, ' ');
  return {text, attr};
}

const Status kOff = Field(" Отключен", 0x70);
const Status kLifted = Field(" Трубку подняли", 0x5F);
const Status kRecording = Field(" Идет запись", 0x4F);
const Status kPutDown = Field(" Трубку положили", 0x30);

Status StatusOf(World& world, int channel) {
  int row = 2 * channel + 3;
  Status status{world.ScreenText(row, 40, 18), world.ScreenAttr(row, 40)};
  for (int column = 41; column <= 57; ++column) {
    if (world.ScreenAttr(row, column) != status.attr) status.attr = 0xEE;  // mixed colours
  }
  return status;
}

// Every change of the channel's status field, with the emulated time it was first seen.
struct StatusLog {
  std::vector<Status> states;
  std::vector<double> times;

  void Watch(World& world, int channel, double from, double to, double step = 0.005) {
    for (double t = from; t < to; t += step) {
      world.Computer().At(t, [this, &world, channel, t] {
        Status now = StatusOf(world, channel);
        if (states.empty() || !(states.back() == now)) {
          states.push_back(now);
          times.push_back(t);
        }
      });
    }
  }
};

TEST(RecorderChannelService, StartUpShowsLineOffInEveryStatusField) {
  World world;
  std::vector<Status> seen(8);
  world.Computer().At(0.8, [&] {
    for (int n = 0; n < 8; ++n) seen[size_t(n)] = StatusOf(world, n);
  });
  world.RunAndExitAt(1.0);
  for (int n = 0; n < 8; ++n) EXPECT_EQ(seen[size_t(n)], kOff) << n;
}

TEST(RecorderChannelService, RecordedCallShowsItsFourTextsWithTheirDelays) {
  World world;
  world.BoxScript("2 3 2 noise:5\n");
  StatusLog log;
  log.Watch(world, 2, 1.0, 6.0);
  world.RunAndExitAt(6.0);
  ASSERT_EQ(log.states, (std::vector<Status>{kOff, kLifted, kRecording, kPutDown, kOff}));
  // Six ticks of the status timer, then the channel's next service.
  EXPECT_NEAR(log.times[2] - log.times[1], 6 * 0.0549, 0.04);
  EXPECT_NEAR(log.times[4] - log.times[3], 6 * 0.0549, 0.04);
  // The line is declared silent 16 ticks after its last sample.
  EXPECT_NEAR(log.times[3] - 4.0, 16 * 0.0549, 0.06);
  EXPECT_LT(log.times[1] - 2.0, 0.15);
}

TEST(RecorderChannelService, CallTooShortForItsFileLeavesNothing) {
  World world;
  world.BoxScript("2 5 0.03 noise:5\n");
  StatusLog log;
  log.Watch(world, 4, 1.0, 5.0);
  world.RunAndExitAt(5.0);
  EXPECT_EQ(log.states, std::vector<Status>{kOff});
  EXPECT_TRUE(world.Recordings(4).empty());
  EXPECT_TRUE(world.FileExists("11$$.DAT"));
}

// Signature and 496 code values are 512 bytes of block 1: not enough. One more starts the file.
TEST(RecorderChannelService, FileStartsWhenBlockOneHoldsMoreThan512Bytes) {
  for (int samples : {497, 498}) {
    World world;
    RawStream raw;
    raw.Samples(0, DistinctSamples(samples));
    world.BoxRaw(raw.Bytes());
    world.RunAndExitAt(4.0);
    std::vector<RecordingFile> files = world.Recordings(0);
    if (samples == 497) {
      EXPECT_TRUE(files.empty());
    } else {
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(files[0].bytes.size(), 513u);
    }
  }
}

// DOS gives the date and the time in two calls. Read at every moment around midnight, each on
// a machine of its own (virtual time only moves forward), the clock is always a moment that
// was: never the old day with the new time.
TEST(RecorderClockReading, ReadingAcrossMidnightGivesTheNewDateWithTheNewTime) {
  const linerec::ClockValues before{2005, 3, 7, 23, 59, 59};
  const linerec::ClockValues after{2005, 3, 8, 0, 0, 0};
  constexpr int64_t kMidnightNs = 1'000'000'000;
  test_support::TempFolder drive;
  for (int64_t at_ns = kMidnightNs - 300'000; at_ns < kMidnightNs + 100'000; at_ns += 5'000) {
    pc::Machine machine(pc::MachineOptions{dos_test::LocalSeconds(2005, 3, 7, 23, 59, 59)});
    pc::MachineScope machine_scope(machine);
    bios::PowerOn(machine);
    dos::KernelOptions options;
    options.drives.Map('C', drive.Path());
    dos::Kernel kernel(machine, std::move(options));
    dos::KernelScope kernel_scope(kernel);
    machine.RunUntil(at_ns);
    pc::DisableInterrupts();
    linerec::ClockValues read = linerec::ReadDosClock();
    pc::EnableInterrupts();
    EXPECT_TRUE(read == before || read == after)
        << (at_ns - kMidnightNs) << " ns: " << read.day << ". " << read.hour << ":" << read.minute;
  }
}

// A call that begins where the last one ended, in block 2, needs its own 512 bytes and no more:
// a quiet call of 600 code values after a long one is kept, one of 400 is not.
TEST(RecorderChannelService, ThresholdIsTheCallsOwnWhereverInTheRingItBegins) {
  World world;
  RawStream raw;
  std::vector<uint8_t> first = DistinctSamples(1200);
  std::vector<uint8_t> second = DistinctSamples(600, 7);
  raw.Samples(0, first);
  raw.Quiet(1.5);
  raw.Samples(0, second);
  raw.Quiet(1.5);
  raw.Samples(0, DistinctSamples(400, 50));
  world.BoxRaw(raw.Bytes());
  world.RunAndExitAt(9.0);
  std::vector<RecordingFile> files = world.Recordings(0);
  ASSERT_EQ(files.size(), 2u);
  std::vector<std::vector<uint8_t>> expected = ExpectedRecordings({first, second});
  EXPECT_EQ(files[0].decoded.samples, expected[0]);
  EXPECT_EQ(files[1].decoded.samples, expected[1]);
}

// A file where C:\2 should be: line 2's calls cannot be created, the panel says so, and the
// calls on lines 1 and 3 that run meanwhile are recorded whole. Once the folder is there, line
// 2's next call is recorded.
TEST(RecorderChannelService, RecordingThatCannotBeCreatedCostsThatCallOnly) {
  World world;
  std::string blocker = world.Folder('C') + "/2";
  std::ofstream(blocker) << "not a folder";
  world.BoxScript("2 1 6 noise:1\n2 3 6 noise:3\n3 2 2 noise:2\n12 2 2 noise:4\n");
  world.Computer().Box()->RecordSentSamples(true);
  StatusLog log;
  log.Watch(world, 1, 1.0, 11.0);
  world.Computer().At(10.0, [&] {
    fs::remove(blocker);
    fs::create_directory(blocker);
  });
  world.RunAndExitAt(16.0);
  EXPECT_EQ(world.Computer().StandardError().find("Runtime error"), std::string::npos);
  const Status failed = Field(" Ошибка записи 3", 0x4E);
  EXPECT_EQ(log.states, (std::vector<Status>{kOff, kLifted, failed}));
  for (int line : {1, 3}) {
    std::vector<RecordingFile> files = world.Recordings(line - 1);
    ASSERT_EQ(files.size(), 1u) << line;
    EXPECT_EQ(files[0].decoded.samples,
              ExpectedRecordings(SentCalls(world.Computer(), world.BoxProgram(), line))[0]);
  }
  std::vector<RecordingFile> line_two = world.Recordings(1);
  ASSERT_EQ(line_two.size(), 1u);
  EXPECT_GT(line_two[0].decoded.samples.size(), 7860u);
}

// While the call lasts the file grows by whole blocks; at its end by the partial block.
TEST(RecorderChannelService, FileGrowsByWholeBlocksUntilTheCallEnds) {
  World world;
  world.BoxScript("2 1 3 noise:9\n");
  world.Computer().Box()->RecordSentSamples(true);
  std::vector<uintmax_t> sizes;
  for (double t = 2.0; t < 5.5; t += 0.01) {
    world.Computer().At(t, [&] {
      for (const auto& entry : fs::directory_iterator(world.Folder('C') + "/1")) {
        sizes.push_back(fs::file_size(entry.path()));
      }
    });
  }
  world.RunAndExitAt(6.0);
  ASSERT_FALSE(sizes.empty());
  std::vector<RecordingFile> files = world.Recordings(0);
  ASSERT_EQ(files.size(), 1u);
  uintmax_t final_size = files[0].bytes.size();
  for (uintmax_t size : sizes) {
    EXPECT_TRUE(size % 1024 == 0 || size == final_size) << size;
  }
  EXPECT_GT(std::count_if(sizes.begin(), sizes.end(), [](uintmax_t s) { return s >= 3 * 1024; }),
            0);
  EXPECT_EQ(files[0].decoded.samples,
            ExpectedRecordings(SentCalls(world.Computer(), world.BoxProgram(), 1))[0]);
}

// A quiet line codes 127 samples into two bytes: after two seconds block 1 is far from 512.
TEST(RecorderChannelService, LeavingBeforeTheCallHasItsFileLeavesNoFile) {
  World world;
  world.BoxScript("1 2 30 quiet\n");
  world.RunAndExitAt(3.0);
  EXPECT_TRUE(world.Recordings(1).empty());
  EXPECT_TRUE(world.FileExists("11$$.DAT"));
}

TEST(RecorderChannelService, AlarmSoundsAt500HzWhileTheBoxHasFailed) {
  World world;
  world.BoxScript("1 box dead 4\n");
  std::vector<std::pair<double, bool>> speaker;
  double hz = 0;
  pc::Machine& machine = world.Computer().Machine();
  for (double t : {1.0, 2.0, 3.0, 4.9, 5.5, 7.0}) {
    world.Computer().At(t, [&, t] {
      speaker.push_back({t, machine.Timer().SpeakerOn()});
      if (machine.Timer().SpeakerOn()) hz = machine.Timer().SpeakerHz();
    });
  }
  world.RunAndExitAt(8.0);
  const std::vector<std::pair<double, bool>> expected = {{1.0, false}, {2.0, false}, {3.0, true},
                                                         {4.9, true},  {5.5, false}, {7.0, false}};
  EXPECT_EQ(speaker, expected);
  EXPECT_NEAR(hz, 500, 1);
  EXPECT_FALSE(machine.Timer().SpeakerOn());
}

// The names the first call would get are taken already: it takes the next free second and the
// files that were there stay as they were.
TEST(RecorderChannelService, TakenNameMovesTheRecordingToTheNextFreeSecond) {
  World world;
  fs::create_directories(world.Folder('C') + "/1");
  for (const char* name : {"53790401.1", "53790402.1"}) {
    std::ofstream(world.Folder('C') + "/1/" + name) << "older call";
  }
  world.BoxScript("2 1 1 noise:3\n");
  world.RunAndExitAt(5.0);
  std::vector<RecordingFile> files = world.Recordings(0);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[2].name, "53790403.1");
  EXPECT_TRUE(files[2].decoded.signature_matches);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(std::string(files[size_t(i)].bytes.begin(), files[size_t(i)].bytes.end()),
              "older call");
  }
}

// Calls a second apart, each just long enough for its file and just far enough from the next
// one for the line to be declared silent: with clock values up to half a second old, names
// meet in one second. None replaces another, and each decodes to within two seconds.
TEST(RecorderChannelService, RecordingsCreatedWithinOneSecondAllSurvive) {
  World world;
  std::string script;
  constexpr int kCalls = 20;
  for (int i = 0; i < kCalls; ++i) {
    script += std::to_string(2.0 + 0.99 * i) + " 1 0.07 noise:" + std::to_string(i) + "\n";
  }
  world.BoxScript(script);
  world.Computer().Box()->RecordSentSamples(true);
  world.RunAndExitAt(2.0 + 0.99 * kCalls + 2);
  std::vector<RecordingFile> files = world.Recordings(0);
  ASSERT_EQ(files.size(), size_t(kCalls));
  std::vector<std::vector<uint8_t>> expected =
      ExpectedRecordings(SentCalls(world.Computer(), world.BoxProgram(), 1));
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].decoded.samples, expected[i]) << files[i].name;
    auto name = common::DecodeRecordingName(files[i].name);
    ASSERT_TRUE(name.has_value());
    double start = 2.0 + 0.99 * double(i);
    double created = name->start.minute * 60 + name->start.second - 4 * 60;
    EXPECT_GE(created, start - 1.5) << files[i].name;
    EXPECT_LE(created, start + 2.0) << files[i].name;
  }
}

}  // namespace
}  // namespace recorder_test
