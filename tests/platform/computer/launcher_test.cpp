// SPDX-License-Identifier: MIT
#include "platform/computer/launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

using computer::FrontEndOptionsForHost;
using computer::ScreenMode;
using computer::Settings;
using computer::Speed;
using terminal::ColourDepth;

// Settings whose environment holds only COLORTERM (when given), so the host's never leaks in.
Settings SettingsWith(ScreenMode screen, Speed speed, const std::optional<std::string>& colorterm) {
  Settings settings;
  settings.screen = screen;
  settings.speed = speed;
  settings.environment = [colorterm](const char* name) -> const char* {
    return colorterm && std::string(name) == "COLORTERM" ? colorterm->c_str() : nullptr;
  };
  return settings;
}

struct ModeCase {
  const char* name;
  ScreenMode screen;
  Speed speed;
  bool live;  // the terminal is taken over and keys are read when stdin is one
};

class FrontEndForHostModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(FrontEndForHostModes, TakesTheTerminalOnlyWhenTheScreenIsShown) {
  const ModeCase& mode = GetParam();
  auto options = FrontEndOptionsForHost(SettingsWith(mode.screen, mode.speed, std::nullopt));
  EXPECT_EQ(options.screen, mode.screen);
  EXPECT_EQ(options.speed, mode.speed);
  EXPECT_EQ(options.take_over_terminal, mode.live);
  EXPECT_EQ(options.input_fd, mode.live && ::isatty(0) ? 0 : -1);
  EXPECT_EQ(options.output_fd, 1);
  EXPECT_TRUE(options.catch_signals);  // even headless, a signal asks for the regular shut-down
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FrontEndForHostModes,
    ::testing::Values(ModeCase{"TtyRealtime", ScreenMode::kTty, Speed::kRealtime, true},
                      ModeCase{"TextMax", ScreenMode::kText, Speed::kMax, true},
                      ModeCase{"NoneRealtime", ScreenMode::kNone, Speed::kRealtime, false},
                      ModeCase{"NoneMax", ScreenMode::kNone, Speed::kMax, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrontEndForHost, TrueColourOnlyWhenTheTerminalAnnouncesIt) {
  const std::map<std::optional<std::string>, ColourDepth> cases = {
      {std::nullopt, ColourDepth::k256}, {"", ColourDepth::k256},
      {"256color", ColourDepth::k256},   {"truecolor", ColourDepth::kTrue},
      {"24bit", ColourDepth::kTrue},     {"xterm-truecolor", ColourDepth::kTrue},
  };
  for (const auto& [colorterm, depth] : cases) {
    auto options = FrontEndOptionsForHost(SettingsWith(ScreenMode::kTty, Speed::kMax, colorterm));
    EXPECT_EQ(options.colours, depth) << colorterm.value_or("(unset)");
  }
}

// Settings made by hand (tests, benches) may have no environment reader: the host's counts.
TEST(FrontEndForHost, WithoutAnEnvironmentReaderAsksTheHost) {
  Settings settings;
  settings.screen = ScreenMode::kTty;
  ASSERT_EQ(::setenv("COLORTERM", "truecolor", 1), 0);
  EXPECT_EQ(FrontEndOptionsForHost(settings).colours, ColourDepth::kTrue);
  ASSERT_EQ(::setenv("COLORTERM", "256color", 1), 0);
  EXPECT_EQ(FrontEndOptionsForHost(settings).colours, ColourDepth::k256);
  ::unsetenv("COLORTERM");
  EXPECT_EQ(FrontEndOptionsForHost(settings).colours, ColourDepth::k256);
}

void Idle() {}

// A program started from the host as the service starts it, with an environment of the test's
// own: the host's variables of ours are taken out first.
class HostStart : public ::testing::Test {
 protected:
  HostStart() {
    for (const std::string& name : computer::EnvironmentNames(environ)) {
      if (name.starts_with("PC_") || name.starts_with("LINEREC_") || name.starts_with("LINEBOX")) {
        ::unsetenv(name.c_str());
      }
    }
    ::setenv("PC_DRIVES", ("C=" + folder.Path()).c_str(), 1);
    ::setenv("PC_SPEED", "max", 1);
    ::setenv("PC_SCREEN", "none", 1);
    ::setenv("LINEBOX", "off", 1);
  }
  ~HostStart() override { ::unsetenv("ALSA_CONFIG_PATH"); }

  // Runs Idle as `linerec`; returns its exit status, with what it wrote to standard error.
  int Run() {
    const std::string path = folder / "stderr";
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(file, 0);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    char program[] = "linerec";
    char* argv[] = {program, nullptr};
    const int status =
        computer::RunDosProgramFromHost(1, argv, &Idle, computer::EventLogStream::kNone);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::ifstream in(path);
    standard_error.assign(std::istreambuf_iterator<char>(in), {});
    return status;
  }

  test_support::TempFolder folder;
  std::string standard_error;
};

TEST_F(HostStart, AMisspeltSettingStopsTheStartWithExitStatus2) {
  ASSERT_EQ(Run(), 0) << standard_error;
  ::setenv("LINEREC_ALARM_STUK_LINE", "1h", 1);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(standard_error,
            "linerec: LINEREC_ALARM_STUK_LINE: names no setting; the nearest is "
            "LINEREC_ALARM_STUCK_LINE\n");
}

// A USB interface that comes late at boot: the program starts, its box failed until the device
// is there; a stopped service would never try again.
TEST_F(HostStart, ACaptureDeviceNotThereYetDoesNotStopTheStart) {
  const std::string config =
      "pcm.late {\n type file\n slave.pcm { type null }\n file \"/dev/null\"\n"
      " infile \"" +
      folder / "late.raw" + "\"\n format raw\n}\n";
  ::setenv("ALSA_CONFIG_PATH", folder.Write("asound.conf", config).c_str(), 1);
  ::setenv("LINEBOX", "alsa:late", 1);
  EXPECT_EQ(Run(), 0) << standard_error;
  EXPECT_EQ(standard_error, "");
  // What waiting cannot mend still stops it.
  ::setenv("LINEBOX_VOX_DBFS", "-40dB", 1);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(standard_error.rfind("linerec: LINEBOX_VOX_DBFS: expected numbers", 0), 0u)
      << standard_error;
}

}  // namespace
