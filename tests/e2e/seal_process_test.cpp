// SPDX-License-Identifier: MIT
// The seal as whole programs: linerec seals what it records into LINEREC_SEAL_DIR, recverify
// checks the drive against it with its exit status (0 whole, 1 a problem, 2 bad arguments), and
// a seal folder that cannot be one stops linerec before it starts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/shell_run.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using Outcome = test_support::ShellRun;
using test_support::RunShell;

class SealProcess : public ::testing::Test {
 protected:
  Outcome Linerec(const std::string& seal_dir) {
    std::ofstream(folder_ / "calls.txt") << "1 1 4 noise:1\n2 2 3 tone:440\n6 3 2 noise:2\n";
    return RunShell("env -i PATH=/usr/bin:/bin HOME=" + folder_.Path() + " PC_DRIVES=C=" + Drive() +
                    " LINEBOX=script:" + (folder_ / "calls.txt") +
                    " PC_SPEED=max PC_CLOCK=2026-12-22T09:00:00 PC_SCREEN=none"
                    " PC_KEYS='15 5837<Enter>' LINEREC_SEAL_DIR=" +
                    seal_dir + " " + LINEREC_BIN_DIR + "/linerec");
  }
  Outcome Recverify(const std::string& args) {
    return RunShell(std::string(LINEREC_BIN_DIR) + "/recverify " + args);
  }
  std::string Drive() const { return folder_ / "c"; }
  std::string Seals() const { return folder_ / "seals"; }

  test_support::TempFolder folder_;
};

TEST_F(SealProcess, RecordedCallsVerifyUntilAByteChanges) {
  Outcome recorded = Linerec(Seals());
  ASSERT_EQ(recorded.status, 0) << recorded.output;
  EXPECT_NE(recorded.output.find("recording_sealed line=3"), std::string::npos) << recorded.output;

  Outcome whole = Recverify("--seals " + Seals() + " " + Drive());
  EXPECT_EQ(whole.status, 0) << whole.output;
  EXPECT_NE(whole.output.find("3 recordings: 3 sealed and unaltered"), std::string::npos)
      << whole.output;
  Outcome json =
      Recverify("--json --seals " + Seals() + " --key " + Seals() + "/seal.pub " + Drive());
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.output.rfind("{\"ok\":true,", 0), 0u) << json.output;

  fs::path recording = fs::directory_iterator(fs::path(Drive()) / "2")->path();
  { std::ofstream(recording, std::ios::app) << '\x01'; }
  Outcome altered = Recverify("--seals " + Seals() + " " + Drive());
  EXPECT_EQ(altered.status, 1);
  EXPECT_NE(altered.output.find(recording.string() + ": altered: "), std::string::npos)
      << altered.output;
}

TEST_F(SealProcess, BadArgumentsAndKeysAreExitStatusTwo) {
  EXPECT_EQ(Recverify("").status, 2);
  EXPECT_EQ(Recverify("--bogus " + Drive()).status, 2);
  fs::create_directories(Drive());
  Outcome no_key = Recverify("--seals " + Seals() + " " + Drive());
  EXPECT_EQ(no_key.status, 2);
  EXPECT_NE(no_key.output.find("seal.pub"), std::string::npos) << no_key.output;
}

TEST_F(SealProcess, SealFolderThatIsAFileStopsTheRecorderWithOneLine) {
  Outcome refused = Linerec("/dev/null");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.output, "linerec: LINEREC_SEAL_DIR: '/dev/null' is not a folder\n");
}

}  // namespace
