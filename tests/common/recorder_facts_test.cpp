// SPDX-License-Identifier: MIT
// Where the recorder's recordings lie, as the recorder makes the path and its watchers read it.
#include "common/recorder_facts.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace {

TEST(RecorderFacts, ARecordingsPathNamesItsLineAndNothingElseDoes) {
  const std::pair<std::string_view, int> rows[] = {
      {"C:\\3\\R1390858.3", 3},
      {"D:\\8\\JCIJ3000.8", 8},
      {"C:\\1\\X", 1},
      {"C:\\9\\R1390858.9", 0},
      {"C:\\0\\R1390858.0", 0},
      {"C:\\3", 0},
      {"C:\\3\\", 0},
      {"C:\\3\\SUB\\X.3", 0},
      {"c:\\11$$.dat", 0},
      {"C:3\\X", 0},
      {"", 0},
  };
  for (const auto& [path, line] : rows) EXPECT_EQ(common::LineOfRecordingPath(path), line) << path;
}

TEST(RecorderFacts, AChannelsFolderIsItsDigitAtTheDrivesRoot) {
  EXPECT_EQ(common::ChannelFolder('C', 0), "C:\\1");
  EXPECT_EQ(common::ChannelFolder('D', 7), "D:\\8");
  for (int channel = 0; channel < common::kChannels; ++channel) {
    EXPECT_EQ(common::LineOfRecordingPath(common::ChannelFolder('E', channel) + "\\NAME.X"),
              channel + 1);
  }
}

}  // namespace
