// SPDX-License-Identifier: MIT
// Retention's deletions in the seal journal: each one a signed `deleted` entry naming the file
// by its host path, with its reason and rule; a journal that cannot be written stops the
// deleting, with a seal_failed line and status 1, so that nothing goes without its entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/recording_name.h"
#include "platform/computer/seal_journal.h"
#include "platform/computer/seal_key.h"
#include "tests/support/temp_folder.h"
#include "tools/recprune.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kLocalNow = 1781524800;  // 2026-06-15 12:00, local civil seconds

class RecpruneSeal : public ::testing::Test {
 protected:
  // Three calls of line 1, a year old: the newest stays, two go.
  void SetUp() override {
    fs::create_directories(drive_ + "/1");
    for (uint16_t minute : {10, 11, 12}) {
      std::string name = common::EncodeRecordingName({2025, 6, 1, 9, minute, 0}, 0);
      std::string path = drive_ + "/1/" + name;
      std::ofstream(path) << "a call " << minute;
      timespec times[2] = {{kLocalNow - 365 * 86400, 0}, {kLocalNow - 365 * 86400, 0}};
      utimensat(AT_FDCWD, path.c_str(), times, 0);
      names_.push_back(name);
    }
    host_.local_now_seconds = kLocalNow;
    host_.host_now = kLocalNow;
    host_.seal_folder = seals_;
    options_.days = 30;
    options_.drives = {drive_};
  }

  int Prune() { return tools::Prune(options_, host_, log_, faults_); }

  test_support::TempFolder temp_;
  std::string drive_ = temp_.Path() + "/c";
  std::string seals_ = temp_.Path() + "/seals";
  std::vector<std::string> names_;
  tools::PruneHost host_;
  tools::PruneOptions options_;
  std::ostringstream log_, faults_;
};

TEST_F(RecpruneSeal, EachDeletionIsASignedEntryWithItsReasonAndRule) {
  ASSERT_EQ(Prune(), tools::kPruneDone) << faults_.str();
  computer::SealPublicKey key{};
  std::string error;
  ASSERT_TRUE(computer::LoadSealPublicKey(seals_ + "/" + computer::kSealPublicKeyName, key, error))
      << error;
  std::vector<std::string> journals = computer::JournalFiles(seals_);
  ASSERT_EQ(journals, std::vector<std::string>{seals_ + "/2026-06-15.seal"});
  std::ifstream in(journals[0]);
  std::vector<computer::SealEntry> entries;
  for (std::string line; std::getline(in, line);) {
    std::optional<computer::SealEntry> entry = computer::ParseEntryLine(line, key);
    ASSERT_TRUE(entry && entry->signature_ok) << line;
    entries.push_back(*entry);
  }
  ASSERT_EQ(entries.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(entries[i].kind, "deleted");
    EXPECT_EQ(entries[i].Field("path"), fs::canonical(drive_).string() + "/1/" + names_[i]);
    EXPECT_EQ(entries[i].Field("reason"), "age");
    EXPECT_EQ(entries[i].Field("rule"), "days=30");
    EXPECT_FALSE(fs::exists(drive_ + "/1/" + names_[i]));
  }
  EXPECT_TRUE(fs::exists(drive_ + "/1/" + names_[2]));
}

// A file in the seal folder's place: the key cannot be made, so nothing is deleted.
TEST_F(RecpruneSeal, JournalThatCannotBeWrittenStopsTheDeleting) {
  std::ofstream(seals_) << "not a folder";
  EXPECT_EQ(Prune(), tools::kPruneFault);
  EXPECT_NE(log_.str().find(" seal_failed path=" + seals_), std::string::npos) << log_.str();
  EXPECT_EQ(log_.str().find("recording_deleted"), std::string::npos) << log_.str();
  EXPECT_NE(faults_.str().find("nothing more is deleted"), std::string::npos) << faults_.str();
  for (const std::string& name : names_) EXPECT_TRUE(fs::exists(drive_ + "/1/" + name)) << name;

  // A dry run touches no seal.
  options_.dry_run = true;
  log_.str("");
  EXPECT_EQ(Prune(), tools::kPruneDone);
  EXPECT_EQ(log_.str().find("seal_failed"), std::string::npos) << log_.str();
}

}  // namespace
}  // namespace tools_test
