// SPDX-License-Identifier: MIT
#include "platform/computer/launcher.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>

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

}  // namespace
