// SPDX-License-Identifier: MIT
// recprune as the timer runs it: its exit statuses, its lines, and a real deletion on the host's
// own clock and file system.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/temp_folder.h"

namespace tools_test {
namespace {

class RecpruneProcessTest : public ::testing::Test {
 protected:
  int Recprune(const std::string& args) {
    const std::string out = temp_ / "out", err = temp_ / "err";
    int status = std::system(
        (std::string(LINEREC_BIN_DIR) + "/recprune " + args + " >'" + out + "' 2>'" + err + "'")
            .c_str());
    out_ = Read(out);
    err_ = Read(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

}  // namespace
}  // namespace tools_test
