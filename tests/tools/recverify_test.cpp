// SPDX-License-Identifier: MIT
// recverify against what the recorder sealed on the emulated PC: four calls verify; a changed
// byte, a removed recording and one copied in under a new name are each named with their kind;
// an edited or cut journal is caught; retention's deletions are told apart from removals; a
// journal torn by a crash verifies up to the torn entry and says so.
#include "tools/recverify.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/computer/seal_journal.h"
#include "platform/computer/seal_key.h"
#include "tests/support/recorder_world.h"
#include "tools/recprune.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

class RecverifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.SetEnvironment("LINEREC_SEAL_DIR", seals_);
    // Line 1 twice, so that retention has an older one to take.
    world_.BoxScript(
        "1 1 4 noise:1\n"
        "1.5 3 3 tone:440\n"
        "2 2 5 noise:2\n"
        "9 1 2 noise:3\n");
    world_.RunAndExitAt(20);
    for (const auto& entry : fs::recursive_directory_iterator(drive_)) {
      if (entry.is_regular_file()) files_.push_back(entry.path().string());
    }
    std::sort(files_.begin(), files_.end());
    ASSERT_EQ(files_.size(), 4u + 1u);  // and the marker file, which is no recording
    files_.erase(std::remove_if(files_.begin(), files_.end(),
                                [](const std::string& f) { return f.find("$$") != f.npos; }),
                 files_.end());
    ASSERT_EQ(files_.size(), 4u);
  }

  int Verify(std::vector<std::string> paths, bool json = false) {
    VerifyOptions options;
    options.seals = seals_;
    options.paths = std::move(paths);
    options.json = json;
    options.threads = 2;
    out_.str("");
    errors_.str("");
    return tools::Verify(options, out_, errors_);
  }

  std::vector<std::string> ReportLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string Journal() const { return seals_ + "/2005-03-07.seal"; }

  std::vector<std::string> JournalLines() const {
    std::ifstream in(Journal());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  void WriteJournal(const std::vector<std::string>& lines, bool last_ended = true) {
    std::ofstream out(Journal(), std::ios::trunc);
    for (size_t i = 0; i < lines.size(); ++i) {
      out << lines[i];
      if (i + 1 < lines.size() || last_ended) out << '\n';
    }
  }

  recorder_test::World world_;
  std::string seals_ = world_.TempPath() + "/seals";
  std::string drive_ = world_.Folder('C');
  std::vector<std::string> files_;  // the four recordings, by name
  std::ostringstream out_, errors_;
};

TEST_F(RecverifyTest, FourSealedCallsVerify) {
  EXPECT_EQ(Verify({drive_}), kVerifyOk) << out_.str() << errors_.str();
  ASSERT_EQ(ReportLines().size(), 1u) << out_.str();
  EXPECT_NE(out_.str().find("4 recordings: 4 sealed and unaltered"), std::string::npos)
      << out_.str();
  // A copy handed over, away from the drive, verifies by its name.
  std::string copy = world_.TempPath() + "/" + fs::path(files_[0]).filename().string();
  fs::copy_file(files_[0], copy);
  EXPECT_EQ(Verify({copy}), kVerifyOk) << out_.str();
}

TEST_F(RecverifyTest, ChangedRemovedAndCopiedInAreEachNamedWithTheirKind) {
  {
    std::fstream changed(files_[0], std::ios::in | std::ios::out | std::ios::binary);
    changed.seekp(100);
    changed.put('\x55');
  }
  fs::remove(files_[1]);
  std::string name = fs::path(files_[2]).filename().string();
  name[6] = name[6] == '5' ? '4' : '5';  // another second of the same minute
  std::string intruder = fs::path(files_[2]).replace_filename(name).string();
  fs::copy_file(files_[2], intruder);

  EXPECT_EQ(Verify({drive_}), kVerifyProblems);
  std::vector<std::string> lines = ReportLines();
  ASSERT_EQ(lines.size(), 4u) << out_.str();
  std::string report = out_.str();
  EXPECT_NE(report.find(files_[0] + ": altered: "), std::string::npos) << report;
  EXPECT_NE(report.find(fs::canonical(drive_).string() + "/" +
                        fs::relative(files_[1], drive_).string() + ": missing: "),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(intruder + ": unsealed: on the drive but never sealed; a copy of "),
            std::string::npos)
      << report;
  EXPECT_NE(lines.back().find("1 altered, 1 missing, 1 unsealed"), std::string::npos) << report;

  EXPECT_EQ(Verify({drive_}, true), kVerifyProblems);
  EXPECT_EQ(out_.str().rfind("{\"ok\":false,", 0), 0u) << out_.str();
  EXPECT_NE(out_.str().find("\"kind\":\"missing\""), std::string::npos);
}

TEST_F(RecverifyTest, EditedEntryAndCutJournalAreCaught) {
  std::vector<std::string> lines = JournalLines();
  ASSERT_GE(lines.size(), 9u);  // start, four opened, four sealed
  std::vector<std::string> edited = lines;
  size_t sealed = 0;
  while (edited[sealed].find(" sealed ") == std::string::npos) ++sealed;
  size_t at = edited[sealed].find("sha256=") + 7;
  edited[sealed][at] = edited[sealed][at] == '0' ? '1' : '0';
  WriteJournal(edited);
  EXPECT_EQ(Verify({drive_}), kVerifyProblems);
  EXPECT_NE(out_.str().find(Journal() + ": journal_edited: entry " + std::to_string(sealed + 1)),
            std::string::npos)
      << out_.str();
  EXPECT_EQ(out_.str().find("journal_cut"), std::string::npos) << out_.str();

  // Without the key a forger can mend the chain after the edit, but not the signatures.
  std::vector<std::string> rechained = edited;
  for (size_t i = sealed + 1; i < rechained.size(); ++i) {
    size_t prev = rechained[i].find(" prev=") + 6;
    rechained[i].replace(prev, 64, computer::Sha256Hex(rechained[i - 1]));
  }
  WriteJournal(rechained);
  EXPECT_EQ(Verify({drive_}), kVerifyProblems);
  for (size_t i = sealed; i < rechained.size(); ++i) {
    EXPECT_NE(out_.str().find(Journal() + ": journal_edited: entry " + std::to_string(i + 1) + ":"),
              std::string::npos)
        << out_.str();
  }

  std::vector<std::string> cut = lines;
  cut.erase(cut.begin() + 3, cut.begin() + 5);
  WriteJournal(cut);
  EXPECT_EQ(Verify({drive_}), kVerifyProblems);
  EXPECT_NE(out_.str().find(Journal() + ": journal_cut: entry 4: entries before it are missing"),
            std::string::npos)
      << out_.str();
  EXPECT_EQ(out_.str().find("journal_edited"), std::string::npos) << out_.str();
}

TEST_F(RecverifyTest, RetentionsDeletionsAreToldAsRetentionNotMissing) {
  PruneHost host = ThisHost();
  host.seal_folder = seals_;
  PruneOptions options;
  options.days = 30;
  options.drives = {drive_};
  std::ostringstream log, faults;
  ASSERT_EQ(Prune(options, host, log, faults), kPruneDone) << faults.str() << log.str();
  ASSERT_NE(log.str().find("recording_deleted"), std::string::npos) << log.str();

  EXPECT_EQ(Verify({drive_}), kVerifyOk) << out_.str();
  EXPECT_EQ(out_.str().find("missing:"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("1 deleted by retention"), std::string::npos) << out_.str();
  VerifyOptions listing;
  listing.seals = seals_;
  listing.paths = {drive_};
  listing.list_deleted = true;
  out_.str("");
  EXPECT_EQ(tools::Verify(listing, out_, errors_), kVerifyOk);
  EXPECT_NE(out_.str().find(": deleted: "), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("deleted by retention (age, days=30)"), std::string::npos)
      << out_.str();
}

// The very last entry cut short: what comes before it verifies, the torn one is said; the
// recording whose seal it held is told as still open, not as unsealed.
TEST_F(RecverifyTest, TornLastEntryVerifiesUpToItAndSaysSo) {
  std::vector<std::string> lines = JournalLines();
  std::string last = lines.back();
  lines.back() = last.substr(0, last.size() / 2);
  WriteJournal(lines, false);
  EXPECT_EQ(Verify({drive_}), kVerifyProblems);
  std::string report = out_.str();
  EXPECT_NE(report.find(Journal() + ": journal_torn: entry " + std::to_string(lines.size()) +
                        ": the last entry was cut short"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("3 sealed and unaltered"), std::string::npos) << report;
  EXPECT_NE(report.find(": open: "), std::string::npos) << report;
  EXPECT_EQ(report.find("journal_edited"), std::string::npos) << report;
  EXPECT_EQ(report.find("unsealed:"), std::string::npos) << report;

  // The next writer ends the torn line and chains round it: the tear is then a notice, and the
  // recording whose seal it held was never sealed by a recorder that has since started again.
  computer::SealSecretKey key{};
  computer::SealPublicKey public_key{};
  std::string error;
  ASSERT_TRUE(computer::LoadOrMakeSealKey(seals_, key, public_key, error)) << error;
  computer::AppendedEntry appended;
  ASSERT_TRUE(computer::AppendSealEntry(seals_, recorder_test::kDefaultClock * 1000 + 60000,
                                        "start", {{"version", "test"}}, key, appended, error))
      << error;
  EXPECT_EQ(Verify({drive_}), kVerifyProblems);
  report = out_.str();
  EXPECT_NE(
      report.find("journal_torn: entry " + std::to_string(lines.size()) + ": cut short by a crash"),
      std::string::npos)
      << report;
  EXPECT_NE(report.find(": unclosed: "), std::string::npos) << report;
  EXPECT_EQ(report.find("journal_cut"), std::string::npos) << report;
}

TEST(RecverifyArguments, BadArgumentsAreRefused) {
  std::string error;
  EXPECT_FALSE(ParseVerifyArguments({}, error));
  EXPECT_EQ(error, "no recording or drive folder given");
  EXPECT_FALSE(ParseVerifyArguments({"--seals"}, error));
  EXPECT_FALSE(ParseVerifyArguments({"--frobnicate", "x"}, error));
  EXPECT_EQ(error, "unknown option --frobnicate");
  auto options =
      ParseVerifyArguments({"--seals", "s", "--key", "k", "--json", "a", "--", "-b"}, error);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->seals, "s");
  EXPECT_EQ(options->key_path, "k");
  EXPECT_TRUE(options->json);
  EXPECT_EQ(options->paths, (std::vector<std::string>{"a", "-b"}));
}

}  // namespace
}  // namespace tools
