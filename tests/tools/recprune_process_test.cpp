// SPDX-License-Identifier: MIT
// recprune as the timer runs it: its exit statuses, its lines, and a real deletion on the host's
// own clock and file system.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace tools_test {
namespace {

class RecpruneProcessTest : public ::testing::Test {
 protected:
  // `environment`: NAME='VALUE'... for recprune alone.
  int Recprune(const std::string& args, const std::string& environment = "") {
    const std::string out = temp_ / "out", err = temp_ / "err";
    int status = std::system((environment + " " + std::string(LINEREC_BIN_DIR) + "/recprune " +
                              args + " >'" + out + "' 2>'" + err + "'")
                                 .c_str());
    out_ = Read(out);
    err_ = Read(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A recording of 2001 on line `line`, written an hour ago, the newest of the two.
  std::pair<std::string, std::string> OldAndNewest(const std::string& folder, int line) {
    const std::string digit = std::to_string(line);
    const std::string old = temp_.Write(folder + "/11110000." + digit, "old");
    const std::string newest = temp_.Write(folder + "/11110001." + digit, "newest");
    std::filesystem::last_write_time(
        old, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    return {old, newest};
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  test_support::TempFolder temp_;
  std::string out_, err_;
};

TEST_F(RecpruneProcessTest, BadArgumentsGiveTheUsageAndStatus2) {
  for (const char* args : {"", "--days 30", "--days x /d", "--bogus --days 1 /d"}) {
    EXPECT_EQ(Recprune(args), 2) << args;
    EXPECT_NE(err_.find("usage: recprune [-n] --days N [--min-free SIZE] DIR..."),
              std::string::npos)
        << err_;
  }
}

TEST_F(RecpruneProcessTest, AMissingDriveGivesStatus1AndDeletesNothing) {
  const std::string old = temp_.Write("c/1/11110000.1", "old");  // 2001-01-01 01:00:00
  temp_.Write("c/1/11110001.1", "newest");
  EXPECT_EQ(Recprune("--days 1 " + temp_.Path() + "/c " + temp_.Path() + "/missing"), 1);
  EXPECT_TRUE(std::filesystem::exists(old));
  EXPECT_EQ(out_, "");
  EXPECT_NE(err_.find(temp_.Path() + "/missing"), std::string::npos) << err_;
}

TEST_F(RecpruneProcessTest, AnOldRecordingGoesAndItsDeletionIsOnStandardOutput) {
  const std::string old = temp_.Write("c/1/11110000.1", "old");
  const std::string newest = temp_.Write("c/1/11110001.1", "newest");
  std::filesystem::last_write_time(
      old, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_EQ(Recprune("--days 1 " + temp_.Path() + "/c"), 0) << err_;
  EXPECT_FALSE(std::filesystem::exists(old));
  EXPECT_TRUE(std::filesystem::exists(newest));
  EXPECT_NE(out_.find(" recording_deleted file=" + old + " line=1 "), std::string::npos) << out_;
  EXPECT_EQ(err_, "");
}

TEST_F(RecpruneProcessTest, AMinFreeBeyondTheDiskIsRefusedWithStatus2) {
  const std::string old = OldAndNewest("c/1", 1).first;
  EXPECT_EQ(Recprune("--days 1 --min-free 1048575T " + temp_.Path() + "/c"), 2);
  EXPECT_TRUE(std::filesystem::exists(old));
  EXPECT_EQ(out_, "");
  EXPECT_NE(err_.find("is more than the "), std::string::npos) << err_;
}

// The drives as a settings file gives them to the service: PC_DRIVES as the recorder reads it.
TEST_F(RecpruneProcessTest, DrivesFromEnvAreTheRecordersDrives) {
  const std::string c = temp_ / "c", d = temp_ / "d", home = temp_ / "home";
  const std::string default_c = home + "/.local/share/linerec/drive_c";
  const struct {
    std::string setting;
    std::vector<std::string> pruned;
  } cases[] = {{"C=" + c + ";D=" + d, {c, d}}, {"", {default_c}}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.setting);
    std::vector<std::string> olds;
    for (const std::string& drive : {c, d, default_c}) {
      olds.push_back(OldAndNewest(drive.substr(temp_.Path().size() + 1) + "/4", 4).first);
    }
    EXPECT_EQ(Recprune("--days 1 --drives-from-env",
                       "env -i HOME='" + home + "' PC_DRIVES='" + each.setting + "'"),
              0)
        << err_;
    EXPECT_EQ(err_, "");
    for (size_t i = 0; i < olds.size(); ++i) {
      const bool pruned =
          std::find(each.pruned.begin(), each.pruned.end(),
                    std::vector<std::string>{c, d, default_c}[i]) != each.pruned.end();
      EXPECT_EQ(std::filesystem::exists(olds[i]), !pruned) << olds[i] << "\n" << out_;
    }
  }
  EXPECT_EQ(Recprune("--days 1 --drives-from-env", "PC_DRIVES='C'"), 2);
  EXPECT_EQ(err_.rfind("recprune: PC_DRIVES: ", 0), 0u) << err_;
}

// Mounting needs a mount namespace of the test's own, which unshare(1) gives where the host
// lets an unprivileged user have one (and always to root).
TEST_F(RecpruneProcessTest, AnotherFileSystemInTheDriveIsNotEntered) {
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace of our own here";
  const std::string c = temp_ / "c";
  const std::string own_old = OldAndNewest("c/1", 1).first;
  std::filesystem::create_directories(c + "/1/63C");
  std::filesystem::create_directories(c + "/2");
  // Line 1's old recording filed in a dated folder that is another file system, and the whole
  // of line 2's channel folder on one.
  const std::string script =
      "mount -t tmpfs none '" + c + "/1/63C' && mount -t tmpfs none '" + c + "/2' && " +
      "for f in 1/63C/11110000.1 2/11110000.2 2/11110001.2; do echo old >'" + c +
      "'/$f && touch -d '2001-01-01 00:00' '" + c + "'/$f; done && " + LINEREC_BIN_DIR +
      "/recprune --days 1 '" + c + "' >'" + temp_.Path() + "/out' 2>'" + temp_.Path() +
      "/err'; echo $? >'" + temp_.Path() + "/status'; ls '" + c + "/1/63C' '" + c + "/2' >'" +
      temp_.Path() + "/left'";
  const std::string script_file = temp_.Write("mount_and_prune.sh", script);
  ASSERT_EQ(std::system(("unshare -rm sh '" + script_file + "'").c_str()), 0);
  const std::string out = Read(temp_ / "out");
  EXPECT_EQ(Read(temp_ / "status"), "3\n") << out << Read(temp_ / "err");
  for (const char* name : {"11110000.1", "11110000.2", "11110001.2"})
    EXPECT_NE(Read(temp_ / "left").find(name), std::string::npos) << name;
  for (const std::string& path : {c + "/1/63C", c + "/2"}) {
    EXPECT_NE(out.find("retention_skipped path=" + path + " reason=other_file_system\n"),
              std::string::npos)
        << out;
  }
  // The drive's own old recording goes, as ever, and nothing else.
  size_t deleted = out.find(" recording_deleted file=" + own_old + " ");
  EXPECT_NE(deleted, std::string::npos) << out;
  EXPECT_EQ(out.find("recording_deleted", deleted + 2), std::string::npos) << out;
}

}  // namespace
}  // namespace tools_test
