// SPDX-License-Identifier: MIT
#include "common/recording_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/code_table.h"

namespace {

using common::RecordingTime;

struct NameRow {
  RecordingTime time;
  int channel;
  const char* name;
};

TEST(RecordingName, EncodesTheCodeTableCharacters) {
  const std::vector<NameRow> rows = {
      {{2005, 3, 7, 9, 4, 5}, 0, "53790405.1"},   {{2018, 12, 19, 18, 30, 0}, 7, "JCIJ3000.8"},
      {{2000, 1, 1, 0, 0, 0}, 2, "01100000.3"},   {{2019, 11, 18, 19, 59, 59}, 1, "IBJI5959.2"},
      {{2020, 5, 15, 9, 30, 5}, 0, "K5F93005.1"}, {{2023, 10, 31, 23, 0, 1}, 4, "NAVN0001.5"},
      {{1990, 1, 2, 3, 4, 5}, 0, "q1230405.1"},   {{1987, 1, 2, 3, 4, 5}, 0, "x1230405.1"},
      {{1999, 1, 2, 3, 4, 5}, 0, "z1230405.1"},   {{2037, 6, 6, 6, 6, 6}, 5, "$6660606.6"},
      {{2038, 6, 6, 6, 6, 6}, 5, "$6660606.6"},   {{2107, 1, 1, 0, 0, 0}, 6, "$1100000.7"},
  };
  for (const NameRow& row : rows) {
    EXPECT_EQ(common::EncodeRecordingName(row.time, row.channel), row.name) << row.name;
  }
}

TEST(RecordingName, EveryCodedMomentDecodesBackToItself) {
  for (uint16_t year = 2000; year <= 2037; ++year) {
    for (uint16_t month = 1; month <= 12; ++month) {
      const auto days = uint16_t(common::DaysInMonth(year, month));
      for (uint16_t day = 1; day <= days; ++day) {
        for (uint16_t hour = 0; hour < 24; ++hour) {
          RecordingTime time{year,
                             month,
                             day,
                             hour,
                             uint16_t((day * 7 + hour) % 60),
                             uint16_t((month * 13 + hour) % 60)};
          int channel = (day + hour) % common::kChannels;
          auto decoded = common::DecodeRecordingName(common::EncodeRecordingName(time, channel));
          ASSERT_TRUE(decoded.has_value());
          ASSERT_EQ(decoded->start, time);
          ASSERT_EQ(decoded->channel, channel);
        }
      }
    }
  }
}

TEST(RecordingName, DecodesAPathInEitherCase) {
  auto decoded = common::DecodeRecordingName("C:\\1\\k5f93005.1");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->start, (RecordingTime{2020, 5, 15, 9, 30, 5}));
  EXPECT_EQ(decoded->channel, 0);
}

// DOS shows the early-year letters in capitals, and every reader takes Q to Z as 2026 to 2035.
TEST(RecordingName, YearsBeforeTwoThousandReadBackAsTwentyTwentySixOn) {
  for (uint16_t year = 1990; year <= 1999; ++year) {
    auto decoded =
        common::DecodeRecordingName(common::EncodeRecordingName({year, 4, 5, 6, 7, 8}, 3));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->start.year, 2026 + year % 10);
  }
}

TEST(RecordingName, RefusesNamesTheRecorderCannotWrite) {
  for (const char* name : {"K5F9300.1",  "K5F930051.1", "K5F93005",   "K5F93005.9", "K5F93005.0",
                           "K5F93005_1", "K0F93005.1",  "KDF93005.1", "K500005.1",  "K5093005.1",
                           "K5W93005.1", "K52U3005.1",  "4229_000.1", "K5FP3005.1", "K5F97505.1",
                           "K5F93075.1", "K5F9-305.1",  "K5F9300X.1", "#5F93005.1", "K5F 3005.1"}) {
    EXPECT_FALSE(common::DecodeRecordingName(name).has_value()) << name;
  }
  EXPECT_TRUE(common::DecodeRecordingName("42T90000.1").has_value());   // 29 Feb 2004
  EXPECT_FALSE(common::DecodeRecordingName("52T90000.1").has_value());  // 29 Feb 2005
}

TEST(RecordingName, CodeOfFollowsTheTableWithJBeforeI) {
  EXPECT_EQ(common::CodeOf('J'), 18);
  EXPECT_EQ(common::CodeOf('I'), 19);
  EXPECT_EQ(common::CodeOf('i'), 19);
  EXPECT_EQ(common::CodeOf('_'), 36);
  EXPECT_EQ(common::CodeOf('$'), 37);
  EXPECT_EQ(common::CodeOf('-'), -1);
}

struct StepRow {
  RecordingTime from, to;
};

TEST(RecordingName, NextSecondCarriesThroughTheCalendar) {
  const std::vector<StepRow> rows = {
      {{2005, 3, 7, 9, 4, 5}, {2005, 3, 7, 9, 4, 6}},
      {{2005, 3, 7, 9, 4, 59}, {2005, 3, 7, 9, 5, 0}},
      {{2005, 3, 7, 23, 59, 59}, {2005, 3, 8, 0, 0, 0}},
      {{1999, 12, 31, 23, 59, 59}, {2000, 1, 1, 0, 0, 0}},
      {{2004, 2, 28, 23, 59, 59}, {2004, 2, 29, 0, 0, 0}},
      {{2005, 2, 28, 23, 59, 59}, {2005, 3, 1, 0, 0, 0}},
      {{2100, 2, 28, 23, 59, 59}, {2100, 3, 1, 0, 0, 0}},
      {{2000, 2, 28, 23, 59, 59}, {2000, 2, 29, 0, 0, 0}},
      {{2005, 4, 30, 23, 59, 59}, {2005, 5, 1, 0, 0, 0}},
  };
  for (const StepRow& row : rows) EXPECT_EQ(common::NextSecond(row.from), row.to);
}

}  // namespace
