// SPDX-License-Identifier: MIT
// The recording drive as an administrator leaves it or an adversary spoils it: a channel folder
// that is a file or may not be written, one taken away while the recorder runs, the whole drive
// folder gone, a minute whose every name is taken, a disk without room for another entry, a
// marker that cannot be erased. No call is lost without an event that says why, none that could
// be recorded is lost, and no recording is ever written over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/computer/events.h"
#include "platform/linebox/line_box.h"
#include "tests/support/recorder_world.h"

namespace recorder_test {
namespace {

namespace fs = std::filesystem;

// Sets or clears the immutable flag (as chattr does); false where the file system keeps none.
bool SetImmutable(const std::string& path, bool on) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return ok;
}

// Every event of the run but the start and the end, as "name key=value ...", in order.
class EventRecord {
 public:
  explicit EventRecord(World& world) {
    world.Computer().Events().Subscribe([this](const computer::Event& event) {
      if (event.name == "start" || event.name == "end") return;
      std::string text = event.name;
      for (const auto& [key, value] : event.fields) {
        if (key == "time" || key == "host_time" || key == "bytes" || key == "duration") continue;
        text.append(" ").append(key).append("=").append(value);
      }
      lines_.push_back(text);
    });
  }
  // The lines that begin with one of `names`.
  std::vector<std::string> Of(const std::vector<std::string>& names) const {
    std::vector<std::string> picked;
    for (const std::string& line : lines_) {
      for (const std::string& name : names) {
        if (line.compare(0, name.size() + 1, name + " ") == 0 || line == name) {
          picked.push_back(line);
        }
      }
    }
    return picked;
  }
  const std::vector<std::string>& All() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// "recording_opened line=3 file=C:\3\NAME" for line 3's recording named in `file`.
std::string Opened(int line, const RecordingFile& file) {
  std::string digit = std::to_string(line);
  return "recording_opened line=" + digit + " file=C:\\" + digit + "\\" + file.name;
}

struct SpoiltFolder {
  const char* name;
  // Spoils C:\3 before the start; false when this host cannot (the test is then skipped).
  bool (*spoil)(const std::string& folder);
  void (*mend)(const std::string& folder);
  const char* error;
  const char* reason;
  bool made_again;  // the recorder makes the folder itself once it is mended
};

const SpoiltFolder kSpoiltFolders[] = {
    {"a file in place of the folder",
     [](const std::string& folder) { return bool(std::ofstream(folder) << "not a folder"); },
     [](const std::string& folder) { fs::remove(folder); }, "3", "Not a directory", true},
    {"an immutable folder",
     [](const std::string& folder) {
       fs::create_directories(folder);
       return SetImmutable(folder, true);
     },
     [](const std::string& folder) { SetImmutable(folder, false); }, "5", "Operation not permitted",
     false},
};

// Two calls on line 3 fail, each with its own line; the folder is mended and the third call is
// recorded, and says the line is back. Line 1 records throughout, and the run ends regularly.
TEST(RecorderCreateFailures, EachLostCallIsSaidWithTheHostsReasonUntilTheLineRecordsAgain) {
  for (const SpoiltFolder& row : kSpoiltFolders) {
    SCOPED_TRACE(row.name);
    World world;
    std::string folder = world.Folder('C') + "/3";
    if (!row.spoil(folder)) GTEST_SKIP() << row.name << ": this file system cannot do it";
    world.BoxScript("2 3 1 noise:1\n5 3 1 noise:2\n5 1 1 noise:3\n11 3 1 noise:4\n");
    EventRecord events(world);
    world.Computer().At(9.0, [&] { row.mend(folder); });
    world.RunAndExitAt(14.0);
    SetImmutable(folder, false);
    std::vector<RecordingFile> line_three = world.Recordings(2);
    std::vector<RecordingFile> line_one = world.Recordings(0);
    ASSERT_EQ(line_three.size(), 1u);
    ASSERT_EQ(line_one.size(), 1u);
    std::vector<std::string> failed = events.Of({"recording_failed"});
    ASSERT_EQ(failed.size(), 2u) << testing::PrintToString(events.All());
    for (const std::string& line : failed) {
      EXPECT_EQ(line.rfind("recording_failed line=3 file=C:\\3\\5379040", 0), 0u) << line;
      std::string why = std::string(" error=") + row.error + " reason=" + row.reason;
      EXPECT_NE(line.find(why), std::string::npos) << line;
    }
    std::vector<std::string> expected = {Opened(1, line_one[0])};
    if (row.made_again) expected.push_back("folder_made folder=C:\\3");
    expected.push_back(Opened(3, line_three[0]));
    expected.push_back("recording_back line=3");
    EXPECT_EQ(events.Of({"recording_opened", "recording_back", "folder_made"}), expected);
    EXPECT_EQ(world.Computer().StandardError().find("Runtime error"), std::string::npos);
  }
}

// A channel folder, or the drive's whole folder, taken away between two calls: the recorder
// makes what is missing before the second call's create, and both calls are recorded.
TEST(RecorderCreateFailures, FolderTakenAwayIsMadeAgainBeforeTheNextCall) {
  struct Row {
    const char* name;
    bool whole_drive;
    std::vector<std::string> made;
  };
  const Row rows[] = {
      {"the channel folder", false, {"folder_made folder=C:\\3"}},
      {"the drive folder", true, {"folder_made folder=C:\\", "folder_made folder=C:\\3"}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    World world;
    world.BoxScript("2 3 1 noise:1\n8 3 1 noise:2\n");
    world.Computer().Box()->RecordSentSamples(true);
    EventRecord events(world);
    world.Computer().At(5.0, [&] {
      fs::remove_all(row.whole_drive ? world.Folder('C') : world.Folder('C') + "/3");
    });
    world.RunAndExitAt(11.0);
    std::vector<RecordingFile> files = world.Recordings(2);
    ASSERT_EQ(files.size(), 1u) << "the first call went with the folder";
    EXPECT_EQ(files[0].decoded.samples,
              ExpectedRecordings(SentCalls(world.Computer(), world.BoxProgram(), 3))[1]);
    EXPECT_EQ(events.Of({"folder_made"}), row.made);
    EXPECT_TRUE(events.Of({"recording_failed"}).empty());
    EXPECT_TRUE(world.FileExists("11$$.DAT"));
  }
}

// The clock was set back over a day already recorded: every name of the minute is taken. The
// call is a failure that says so, and not one earlier recording is touched.
TEST(RecorderCreateFailures, NoFreeNameInTheMinuteIsAFailureNeverAReplacedRecording) {
  World world;
  std::string folder = world.Folder('C') + "/1";
  fs::create_directories(folder);
  std::vector<std::string> taken;
  for (int minute = 4; minute <= 6; ++minute) {
    for (int second = 0; second < 60; ++second) {
      char name[16];
      std::snprintf(name, sizeof name, "5379%02d%02d.1", minute, second);
      std::ofstream(folder + "/" + name) << "older call " << name;
      taken.push_back(name);
    }
  }
  world.BoxScript("2 1 1 noise:1\n");
  EventRecord events(world);
  world.RunAndExitAt(5.0);
  std::vector<std::string> failed = events.Of({"recording_failed"});
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].rfind("recording_failed line=1 file=C:\\1\\5379040", 0), 0u) << failed[0];
  EXPECT_NE(failed[0].find(" error=80 reason=no free name"), std::string::npos) << failed[0];
  std::vector<RecordingFile> files = world.Recordings(0);
  ASSERT_EQ(files.size(), taken.size());
  for (const RecordingFile& file : files) {
    EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), "older call " + file.name);
  }
}

// A mount of the test's own: a file system with room for the drive's folders and the marker,
// and not one entry more.
class TinyFileSystem {
 public:
  TinyFileSystem(const std::string& folder, int inodes) : folder_(folder) {
    std::string options = "size=1m,nr_inodes=" + std::to_string(inodes);
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~TinyFileSystem() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// No inode left for the recording: the full disk a write meets, error 101 and the report,
// with the host's words in the log; the marker and folders were made, so it is the recording
// that found the disk full.
TEST(RecorderCreateFailures, DiskWithoutRoomForAnotherEntryIsAFullDisk) {
  World world;
  // The root, eight channel folders and the marker.
  TinyFileSystem disk(world.Folder('C'), 10);
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs CAP_SYS_ADMIN)";
  world.BoxScript("2 4 2 noise:1\n");
  EventRecord events(world);
  world.Computer().PowerOffAt(30);
  int status = world.Run();
  EXPECT_EQ(status, 101);
  EXPECT_TRUE(world.FileExists("11$$.DAT"));
  std::vector<std::string> seen = events.Of({"recording_failed", "runtime_error"});
  ASSERT_EQ(seen.size(), 2u) << testing::PrintToString(events.All());
  EXPECT_NE(seen[0].find("line=4"), std::string::npos) << seen[0];
  EXPECT_NE(seen[0].find(" error=101 reason=No space left on device"), std::string::npos)
      << seen[0];
  EXPECT_EQ(seen[1].rfind("runtime_error number=101", 0), 0u) << seen[1];
  EXPECT_NE(seen[1].find("reason=No space left on device"), std::string::npos) << seen[1];
  EXPECT_NE(world.Computer().StandardError().find("Runtime error 101"), std::string::npos);
}

// The marker cannot be erased while calls are recorded: said once with the host's reason, and
// back once it can be again. Recording goes on all the while.
TEST(RecorderCreateFailures, MarkerThatCannotBeErasedIsSaidOnceAndBackWhenItCan) {
  World world;
  std::string marker = world.Folder('C') + "/11$$.DAT";
  std::ofstream(marker).close();
  if (!SetImmutable(marker, true)) GTEST_SKIP() << "this file system keeps no immutable flag";
  world.BoxScript("2 1 1 noise:1\n5 2 1 noise:2\n11 3 1 noise:3\n");
  EventRecord events(world);
  world.Computer().At(9.0, [&] { SetImmutable(marker, false); });
  world.RunAndExitAt(14.0);
  SetImmutable(marker, false);
  std::vector<std::string> seen = events.Of({"marker_stuck", "marker_back"});
  EXPECT_EQ(seen, (std::vector<std::string>{"marker_stuck file=c:\\11$$.dat action=erase "
                                            "reason=Operation not permitted",
                                            "marker_back file=c:\\11$$.dat"}));
  for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(world.Recordings(channel).size(), 1u);
  EXPECT_TRUE(world.FileExists("11$$.DAT"));
}

}  // namespace
}  // namespace recorder_test
