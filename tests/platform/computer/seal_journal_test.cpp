// SPDX-License-Identifier: MIT
// The seal journals: entries chained and signed, a day's first entry chained to the day before,
// a torn last line ended and chained round by the next writer, the key pair made once, 0600.
#include "platform/computer/seal_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/computer/seal_key.h"
#include "platform/computer/seal_settings.h"
#include "platform/computer/settings.h"
#include "tests/support/temp_folder.h"

namespace computer {
namespace {

// 2026-12-22 09:00:00 local, in milliseconds.
constexpr int64_t kMorningMs = 1797930000LL * 1000;
constexpr int64_t kDayMs = 86400LL * 1000;

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class SealJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SealCryptoReady());
    std::string error;
    ASSERT_TRUE(LoadOrMakeSealKey(folder_, secret_, public_, error)) << error;
  }

  AppendedEntry Append(int64_t local_ms, const std::string& file) {
    AppendedEntry appended;
    std::string error;
    EXPECT_TRUE(AppendSealEntry(folder_, local_ms, "sealed",
                                {{"file", file}, {"sha256", std::string(64, 'a')}}, secret_,
                                appended, error))
        << error;
    return appended;
  }

  SealEntry Parsed(const std::string& line) {
    std::optional<SealEntry> entry = ParseEntryLine(line, public_);
    EXPECT_TRUE(entry.has_value()) << line;
    return entry.value_or(SealEntry{});
  }

  test_support::TempFolder temp_;
  std::string folder_ = temp_.Path() + "/seals";
  SealSecretKey secret_{};
  SealPublicKey public_{};
};

TEST_F(SealJournalTest, EntriesChainFromGenesisAndAcrossDays) {
  AppendedEntry first = Append(kMorningMs, "C:\\1\\A.1");
  AppendedEntry second = Append(kMorningMs + 1000, "C:\\1\\\"B C\".1");
  AppendedEntry next_day = Append(kMorningMs + kDayMs, "C:\\2\\D.2");
  EXPECT_EQ(first.journal, folder_ + "/2026-12-22.seal");
  EXPECT_EQ(second.number, 2u);
  EXPECT_EQ(next_day.journal, folder_ + "/2026-12-23.seal");
  EXPECT_EQ(next_day.number, 1u);

  std::vector<std::string> day1 = Lines(first.journal);
  std::vector<std::string> day2 = Lines(next_day.journal);
  ASSERT_EQ(day1.size(), 2u);
  ASSERT_EQ(day2.size(), 1u);
  SealEntry a = Parsed(day1[0]), b = Parsed(day1[1]), d = Parsed(day2[0]);
  EXPECT_TRUE(a.signature_ok && b.signature_ok && d.signature_ok);
  EXPECT_EQ(a.Field("prev"), kSealGenesis);
  EXPECT_EQ(b.Field("prev"), Sha256Hex(day1[0]));
  EXPECT_EQ(d.Field("prev"), Sha256Hex(day1[1]));
  EXPECT_EQ(b.Field("file"), "C:\\1\\\"B C\".1");
  EXPECT_EQ(a.time, "2026-12-22T09:00:00.000");
  EXPECT_EQ(a.kind, "sealed");
}

// Any byte a forger changes, the time, a field's name or value, the chain, breaks the signature.
TEST_F(SealJournalTest, AnyChangedByteBreaksTheSignature) {
  std::string line = Lines(Append(kMorningMs, "C:\\1\\A.1").journal)[0];
  for (size_t at : {size_t(3), line.find("sealed"), line.find("file=") + 6, line.find("prev=") + 7,
                    line.find("sig=") + 9}) {
    std::string forged = line;
    forged[at] = forged[at] == '1' ? '2' : '1';
    std::optional<SealEntry> entry = ParseEntryLine(forged, public_);
    EXPECT_TRUE(!entry || !entry->signature_ok) << forged;
  }
  SealPublicKey other{};
  other[0] = 1;
  EXPECT_FALSE(ParseEntryLine(line, other)->signature_ok);
}

// A power cut in the middle of a write leaves a line without its end: the next writer ends it
// and chains to the last whole entry, so only the torn one fails.
TEST_F(SealJournalTest, TornLastLineIsEndedAndChainedRound) {
  AppendedEntry first = Append(kMorningMs, "C:\\1\\A.1");
  std::string whole = Lines(first.journal)[0];
  std::ofstream(first.journal, std::ios::app) << whole.substr(0, 40);
  AppendedEntry after = Append(kMorningMs + 5000, "C:\\1\\B.1");
  EXPECT_EQ(after.number, 3u);
  std::vector<std::string> lines = Lines(first.journal);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], whole.substr(0, 40));
  EXPECT_EQ(Parsed(lines[2]).Field("prev"), Sha256Hex(whole));
}

// The emulated clock may be set back over midnight: the chain stays in one order.
TEST_F(SealJournalTest, ClockSetBackAppendsToTheLatestDayBegun) {
  Append(kMorningMs + kDayMs, "C:\\1\\A.1");
  AppendedEntry back = Append(kMorningMs, "C:\\1\\B.1");
  EXPECT_EQ(back.journal, folder_ + "/2026-12-23.seal");
  EXPECT_EQ(JournalFiles(folder_).size(), 1u);
}

TEST_F(SealJournalTest, KeyIsMadeOncePrivateAndItsPublicHalfBeside) {
  struct stat st {};
  ASSERT_EQ(stat((folder_ + "/" + kSealKeyName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  SealSecretKey again{};
  SealPublicKey again_public{}, from_file{};
  std::string error;
  ASSERT_TRUE(LoadOrMakeSealKey(folder_, again, again_public, error)) << error;
  EXPECT_EQ(again, secret_);
  ASSERT_TRUE(LoadSealPublicKey(folder_ + "/" + kSealPublicKeyName, from_file, error)) << error;
  EXPECT_EQ(from_file, public_);

  chmod((folder_ + "/" + kSealKeyName).c_str(), 0644);
  EXPECT_FALSE(LoadOrMakeSealKey(folder_, again, again_public, error));
  EXPECT_NE(error.find("0644"), std::string::npos) << error;
  EXPECT_EQ(error.find(HexOf(secret_.data(), 8)), std::string::npos) << "the key is never told";
}

TEST(SealFolder, SettingThenStateHomeThenHome) {
  std::map<std::string, std::string> env;
  auto getenv = [&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  std::string folder, fault;
  EXPECT_TRUE(LoadSealFolder(getenv, folder, fault));
  EXPECT_EQ(folder, "");
  env["HOME"] = "/home/op";
  EXPECT_TRUE(LoadSealFolder(getenv, folder, fault));
  EXPECT_EQ(folder, "/home/op/.local/state/linerec/seals");
  env["XDG_STATE_HOME"] = "relative";
  EXPECT_TRUE(LoadSealFolder(getenv, folder, fault));
  EXPECT_EQ(folder, "/home/op/.local/state/linerec/seals");
  env["XDG_STATE_HOME"] = "/xdg";
  EXPECT_TRUE(LoadSealFolder(getenv, folder, fault));
  EXPECT_EQ(folder, "/xdg/linerec/seals");
  env["LINEREC_SEAL_DIR"] = "/var/lib/linerec/seals/";
  EXPECT_TRUE(LoadSealFolder(getenv, folder, fault));
  EXPECT_EQ(folder, "/var/lib/linerec/seals");
  env["LINEREC_SEAL_DIR"] = "/dev/null";
  EXPECT_FALSE(LoadSealFolder(getenv, folder, fault));
  EXPECT_EQ(fault, "LINEREC_SEAL_DIR: '/dev/null' is not a folder");
}

// The settings' check of names knows it: the service's settings file sets it for both units.
TEST(SealFolder, IsAKnownSettingAndItsMisspellingIsNot) {
  auto getenv = [](const char* name) -> const char* {
    return std::string_view(name) == "PC_DRIVES" ? "C=/tmp" : nullptr;
  };
  std::vector<std::string> names = {"LINEREC_SEAL_DIR"};
  std::string error;
  EXPECT_TRUE(LoadSettings(getenv, LoadOptions{.names = &names}, error)) << error;
  names = {"LINEREC_SEAL_DRI"};
  EXPECT_FALSE(LoadSettings(getenv, LoadOptions{.names = &names}, error));
  EXPECT_EQ(error, "LINEREC_SEAL_DRI: names no setting; the nearest is LINEREC_SEAL_DIR");
}

}  // namespace
}  // namespace computer
