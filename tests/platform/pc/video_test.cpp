// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "platform/bios/bios.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "platform/pc/text_video.h"

namespace {

class VideoTest : public ::testing::Test {
 protected:
  VideoTest() { bios::PowerOn(machine); }
  std::string Row(int row) {
    std::string text;
    for (int c = 0; c < pc::kScreenColumns; ++c) text += char(machine.Video().Char(row, c));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  void Print(const std::string& text) {
    for (char ch : text) ASSERT_EQ(bios::Teletype(uint8_t(ch)), 0);
  }
  pc::Machine machine;
  pc::MachineScope scope{machine};
};

TEST_F(VideoTest, WriteCharAttrLeavesTheCursorAndWriteCharKeepsTheColour) {
  bios::SetCursor(3, 10);
  bios::WriteCharAttr('A', 0x1F, 3);
  bios::WriteChar('B');
  EXPECT_EQ(Row(3), std::string(10, ' ') + "BAA");
  EXPECT_EQ(machine.Video().Attr(3, 10), 0x1F);
  EXPECT_EQ(machine.Video().Attr(3, 13), 0x07);
  uint8_t row, column;
  bios::GetCursor(row, column);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(column, 10);
}

TEST_F(VideoTest, TeletypeWrapsAtTheEdgeAndScrollsAtTheBottom) {
  bios::SetCursor(24, 78);
  Print("xyz");
  EXPECT_EQ(Row(23), std::string(78, ' ') + "xy");
  EXPECT_EQ(Row(24), "z");
  Print("\r\nnext");
  EXPECT_EQ(Row(24), "next");
  EXPECT_EQ(Row(23), "z");
}

TEST_F(VideoTest, TeletypeMirrorSeesEveryCharacterAndItsFailureIsAWriteError) {
  std::string mirrored;
  machine.Video().teletype_mirror = [&](uint8_t ch) {
    mirrored += char(ch);
    return mirrored.size() < 4;
  };
  EXPECT_EQ(bios::Teletype('a'), 0);
  EXPECT_EQ(bios::Teletype('\r'), 0);
  EXPECT_EQ(bios::Teletype('\n'), 0);
  EXPECT_EQ(bios::Teletype('b'), 101);
  EXPECT_EQ(mirrored, "a\r\nb");
}

TEST_F(VideoTest, ScrollUpMovesOnlyTheWindow) {
  bios::SetCursor(5, 0);
  Print("top");
  bios::SetCursor(6, 0);
  Print("below");
  bios::ScrollUp(1, 0x4E, 5, 0, 6, 1);
  EXPECT_EQ(Row(5), "bep");
  EXPECT_EQ(Row(6), "  low");
  EXPECT_EQ(machine.Video().Attr(6, 0), 0x4E);
  EXPECT_EQ(machine.Video().Attr(6, 2), 0x07);
}

}  // namespace
