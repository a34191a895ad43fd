// SPDX-License-Identifier: MIT
#include "platform/computer/screen_dump.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/pc/machine.h"
#include "platform/pc/text_video.h"
#include "tests/support/temp_folder.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A screen of NUL cells in grey on black, with a few known cells.
class ScreenDumpTest : public ::testing::Test {
 protected:
  ScreenDumpTest() {
    for (int row = 0; row < pc::kScreenRows; ++row) {
      for (int column = 0; column < pc::kScreenColumns; ++column) Put(row, column, 0x00, 0x07);
    }
    Put(0, 0, 'H', 0x1F);
    Put(0, 1, 'i', 0x1F);
    Put(2, 5, 0x8F, 0x4E);    // П, yellow on red
    Put(3, 0, 0x01, 0x07);    // the smiling face the character generator draws for 0x01
    Put(24, 79, 0xBC, 0xF0);  // ╝, blink bit set
  }
  void Put(int row, int column, uint8_t ch, uint8_t attr) {
    cells[(row * pc::kScreenColumns + column) * 2] = ch;
    cells[(row * pc::kScreenColumns + column) * 2 + 1] = attr;
  }
  std::string Expected() const {
    std::string text;
    for (int row = 0; row < pc::kScreenRows; ++row) {
      std::string line(80, ' ');
      if (row == 0) line.replace(0, 2, "Hi");
      if (row == 2) line.replace(5, 1, "П");
      if (row == 3) line.replace(0, 1, "☺");
      if (row == 24) line.replace(79, 1, "╝");
      text += line + "\n";
    }
    for (int row = 0; row < pc::kScreenRows; ++row) {
      std::string line;
      for (int column = 0; column < pc::kScreenColumns; ++column) line += "07";
      if (row == 0) line.replace(0, 4, "1F1F");
      if (row == 2) line.replace(10, 2, "4E");
      if (row == 24) line.replace(158, 2, "F0");
      text += line + "\n";
    }
    return text;
  }
  std::array<uint8_t, pc::kScreenBytes> cells{};
  test_support::TempFolder folder;
};

TEST_F(ScreenDumpTest, TwentyFiveLinesOfTextThenTwentyFiveLinesOfHexAttributes) {
  EXPECT_EQ(computer::FormatScreenDump(cells.data()), Expected());
}

TEST_F(ScreenDumpTest, FileHoldsTheDump) {
  std::string path = folder / "screen.txt";
  folder.Write("screen.txt", "older and longer content that must go away");
  ASSERT_TRUE(computer::WriteScreenDump(cells.data(), path));
  EXPECT_EQ(ReadFile(path), Expected());
}

TEST_F(ScreenDumpTest, UnwritablePathFails) {
  EXPECT_FALSE(computer::WriteScreenDump(cells.data(), folder / "missing/screen.txt"));
}

TEST_F(ScreenDumpTest, TimedDumpsShowTheScreenAtTheirSecondAndTheOthersAtTheEnd) {
  pc::Machine machine;
  machine.Video().Clear(0x07);
  machine.Schedule(1'000'000'000, [&](int64_t) { machine.Video().Put(0, 0, 'A', 0x07); });
  machine.Schedule(2'500'000'000, [&](int64_t) { machine.Video().Put(0, 0, 'B', 0x07); });
  std::vector<computer::ScreenDumpRequest> requests = {
      {folder / "end.txt", std::nullopt},
      {folder / "early.txt", 0.5},
      {folder / "middle.txt", 2.0},
  };
  computer::ScheduleScreenDumps(machine, requests);
  machine.RunUntil(3'000'000'000);
  EXPECT_EQ(ReadFile(folder / "early.txt").substr(0, 2), "  ");
  EXPECT_EQ(ReadFile(folder / "middle.txt").substr(0, 2), "A ");
  EXPECT_FALSE(std::filesystem::exists(folder / "end.txt"));

  EXPECT_TRUE(computer::WriteFinalScreenDumps(machine, requests));
  EXPECT_EQ(ReadFile(folder / "end.txt").substr(0, 2), "B ");
  EXPECT_EQ(ReadFile(folder / "middle.txt").substr(0, 2), "A ");  // not written again
}

}  // namespace
