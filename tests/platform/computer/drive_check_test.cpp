// SPDX-License-Identifier: MIT
// A drive the recorder needs must be a folder that takes new files, or the recorder does not
// start: /dev/null, a regular file, a read-only file system, a link loop, a drive that is not
// mapped. The real linerec says so in one line and ends with 2; a missing folder is made.
#include "platform/computer/drive_check.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace computer {
namespace {

namespace fs = std::filesystem;

struct ProcessRun {
  int status = -1;
  std::string standard_error;
};

// linerec with `drives` as PC_DRIVES and `args`, typed out of at once; no box, no screen.
ProcessRun RunLinerec(const test_support::TempFolder& temp, const std::string& drives,
                      const std::vector<std::string>& args) {
  std::string err_path = temp / "stderr";
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<std::string> env = {"PC_DRIVES=" + drives, "PC_SCREEN=none", "PC_SPEED=max",
                                    "LINEBOX=off", "PC_KEYS=1 5837<Enter>"};
    std::vector<char*> envp;
    for (std::string& item : env) envp.push_back(item.data());
    envp.push_back(nullptr);
    std::string program = std::string(LINEREC_BIN_DIR) + "/linerec";
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (!freopen(err_path.c_str(), "w", stderr)) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  ProcessRun run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err_path);
  run.standard_error.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

TEST(DriveCheck, RecorderWithADriveThatCannotTakeFilesDoesNotStart) {
  test_support::TempFolder temp;
  std::string file = temp.Write("plain", "a file");
  fs::create_symlink(temp / "loop_b", temp / "loop_a");
  fs::create_symlink(temp / "loop_a", temp / "loop_b");
  struct Row {
    std::string drives;
    std::vector<std::string> args;
    std::string line;
  };
  const std::vector<Row> rows = {
      {"C=/dev/null",
       {},
       "linerec: PC_DRIVES: the recording and marker file's drive C: (/dev/null) is not a "
       "folder\n"},
      {"C=" + file,
       {},
       "linerec: PC_DRIVES: the recording and marker file's drive C: (" + file +
           ") is not a folder\n"},
      {"C=" + temp / "loop_a",
       {},
       "linerec: PC_DRIVES: the recording and marker file's drive C: (" + temp / "loop_a" +
           ") cannot be used: Too many levels of symbolic links\n"},
      {"D=" + temp / "d",
       {"4"},
       "linerec: PC_DRIVES: the marker file's drive C: is not in the drive map (PC_DRIVES)\n"},
      {"C=" + temp / "c",
       {"5"},
       "linerec: parameter 1 (5): the recording drive E: is not in the drive map (PC_DRIVES)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.drives);
    ProcessRun run = RunLinerec(temp, row.drives, row.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.standard_error, row.line);
  }
}

TEST(DriveCheck, ReadOnlyFileSystemIsRefusedWithTheHostsWords) {
  test_support::TempFolder temp;
  std::string folder = temp / "ro";
  fs::create_directories(folder);
  if (mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here (needs CAP_SYS_ADMIN)";
  }
  std::string error;
  std::optional<host::DriveMap> drives = host::DriveMap::Parse("C=" + folder, error);
  ASSERT_TRUE(drives.has_value()) << error;
  std::string line = CheckDrives(*drives, {{'C', "the recording drive", "PC_DRIVES"}});
  umount2(folder.c_str(), MNT_DETACH);
  EXPECT_EQ(line, "PC_DRIVES: the recording drive C: (" + folder +
                      ") takes no new files: Read-only file system");
}

// A drive folder that is not there yet is made, as at every start, and leaves no probe behind;
// a drive parameter naming a mapped drive records there.
TEST(DriveCheck, MissingFolderIsMadeAndTheRecorderStarts) {
  test_support::TempFolder temp;
  ProcessRun run = RunLinerec(temp, "C=" + temp / "new/c;E=" + temp / "new/e", {"5"});
  EXPECT_EQ(run.status, 0) << run.standard_error;
  EXPECT_TRUE(fs::is_regular_file(temp / "new/c/11$$.DAT"));
  EXPECT_TRUE(fs::is_directory(temp / "new/e/8"));
  for (const char* drive : {"new/c", "new/e"}) {
    for (const auto& entry : fs::directory_iterator(temp / drive)) {
      EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
  }
}

}  // namespace
}  // namespace computer
