// SPDX-License-Identifier: MIT
#include "viewer/channel_directories.h"

#include <gtest/gtest.h>

#include <cstring>

namespace viewer {
namespace {

TEST(ChannelDirectoryTable, DefaultsToTheRootOfDriveC) {
  ChannelDirectoryTable table = DefaultChannelDirectoryTable();
  for (int k = 0; k < kChannelCount; ++k) {
    EXPECT_EQ(EntryDirectory(table, k), "c:\\");
    for (size_t b = 3; b < kEntryBytes; ++b) ASSERT_EQ(table[k * kEntryBytes + b], 0) << k;
  }
}

TEST(ChannelDirectoryTable, ShortPathOverLongOneLeavesItsTailBehindTheZero) {
  ChannelDirectoryTable table = DefaultChannelDirectoryTable();
  ASSERT_TRUE(StoreEntryDirectory(table, 2, "D:\\RECORDS\\LINE3"));
  ASSERT_TRUE(StoreEntryDirectory(table, 2, "D:\\R"));
  EXPECT_EQ(EntryDirectory(table, 2), "D:\\R");
  EXPECT_EQ(std::memcmp(&table[2 * kEntryBytes + 5], "CORDS\\LINE3", 11), 0);
  EXPECT_EQ(EntryDirectory(table, 1), "c:\\");
  EXPECT_EQ(EntryDirectory(table, 3), "c:\\");
}

TEST(ChannelDirectoryTable, KeepsCyrillicInTheWindowsCodePage) {
  ChannelDirectoryTable table = DefaultChannelDirectoryTable();
  ASSERT_TRUE(StoreEntryDirectory(table, 0, "C:\\Записи"));
  EXPECT_EQ(table[3], 0xC7);  // З in code page 1251
  EXPECT_EQ(table[9], 0);
  EXPECT_EQ(EntryDirectory(table, 0), "C:\\Записи");
}

TEST(ChannelDirectoryTable, RefusesPathsThatDoNotFitAnEntry) {
  ChannelDirectoryTable table = DefaultChannelDirectoryTable();
  std::string longest = "C:\\" + std::string(252, 'A');
  EXPECT_TRUE(StoreEntryDirectory(table, 7, longest));
  EXPECT_EQ(EntryDirectory(table, 7), longest);
  EXPECT_FALSE(StoreEntryDirectory(table, 6, longest + "B"));
  EXPECT_EQ(EntryDirectory(table, 6), "c:\\");
  // 255 Cyrillic letters are 510 bytes of UTF-8 but fit as 255 code page bytes.
  std::string cyrillic;
  for (int i = 0; i < 255; ++i) cyrillic += "Я";
  EXPECT_TRUE(StoreEntryDirectory(table, 5, cyrillic));
  EXPECT_EQ(EntryDirectory(table, 5), cyrillic);
}

}  // namespace
}  // namespace viewer
