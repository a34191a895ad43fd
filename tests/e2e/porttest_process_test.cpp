// SPDX-License-Identifier: MIT
// porttest as a host process: settings from the environment, output on stdout, exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/shell_run.h"
#include "tests/support/temp_folder.h"

namespace {

using Outcome = test_support::ShellRun;

// Runs build/bin/porttest with `environment` (VAR=value ...) in a shell, stdin closed.
Outcome RunPortTest(const std::string& environment) {
  return test_support::RunShell("env -i PATH=/usr/bin:/bin HOME=/tmp " + environment + " " +
                                std::string(LINEREC_BIN_DIR) + "/porttest");
}

class PortTestProcess : public ::testing::Test {
 protected:
  std::string Drives() const { return "PC_DRIVES=C=" + (folder_ / "c"); }
  test_support::TempFolder folder_;
};

TEST_F(PortTestProcess, PrintsTheDemoBoxsFramesAsTextUntilAKey) {
  Outcome run =
      RunPortTest(Drives() + " LINEBOX=demo PC_SPEED=max PC_SCREEN=text PC_KEYS='1 <Space>'");
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.output.rfind(" int 1 end \n 255 255 255 255 ", 0), 0u) << run.output.substr(0, 80);
  EXPECT_NE(run.output.find(" int 100 end \n"), std::string::npos);
  EXPECT_EQ(run.output.find('\r'), std::string::npos);  // CR LF ends a line on the host as LF
}

TEST_F(PortTestProcess, SameSettingsGiveTheSameOutputTwice) {
  std::string settings = Drives() + " LINEBOX=demo PC_SPEED=max PC_SCREEN=text PC_KEYS='2 a'";
  Outcome first = RunPortTest(settings);
  Outcome second = RunPortTest(settings);
  ASSERT_EQ(first.status, 0);
  EXPECT_GT(first.output.size(), 100'000u);
  EXPECT_TRUE(first.output == second.output);
}

TEST_F(PortTestProcess, BadSettingIsOneLineNamingItAndNothingIsWritten) {
  struct Case {
    const char* environment;
    const char* named;
  } cases[] = {
      {"PC_SPEED=fast", "PC_SPEED"},      {"PC_CLOCK=2020-13-01T00:00:00", "PC_CLOCK"},
      {"PC_KEYS='x <Bogus>'", "PC_KEYS"}, {"PC_DISK_FREE=C=lots", "PC_DISK_FREE"},
      {"LINEBOX=telepathy:x", "LINEBOX"}, {"LINEBOX=script:/nonexistent/calls.txt", "LINEBOX"},
  };
  for (const Case& c : cases) {
    Outcome run = RunPortTest(Drives() + " " + c.environment);
    EXPECT_EQ(run.status, 2) << c.environment;
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
    EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "c")) << c.environment;
  }
}

TEST_F(PortTestProcess, ClosedOutputEndsWithTheIoErrorNumber) {
  std::string command = "env -i PATH=/usr/bin:/bin " + Drives() +
                        " LINEBOX=demo PC_SPEED=max PC_SCREEN=text " +
                        std::string(LINEREC_BIN_DIR) +
                        "/porttest </dev/null 2>/dev/null | head -c 10 >/dev/null; "
                        "echo ${PIPESTATUS[0]}";
  FILE* pipe = ::popen(("bash -c '" + command + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char status[16] = {};
  ASSERT_NE(std::fgets(status, sizeof status, pipe), nullptr);
  ::pclose(pipe);
  EXPECT_EQ(std::string(status), "101\n");
}

}  // namespace
