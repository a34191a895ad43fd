// SPDX-License-Identifier: MIT
#include "platform/terminal/tty_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using terminal::ColourDepth;
using terminal::TtyScreen;

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Renders into strings, one per frame sent.
class TtyScreenTest : public ::testing::Test {
 protected:
  TtyScreenTest() { Fill(' ', 0x07); }
  TtyScreen MakeScreen(ColourDepth depth = ColourDepth::k256) {
    return TtyScreen(
        [this](std::string_view bytes) {
          frames.emplace_back(bytes);
          return true;
        },
        depth);
  }
  void Fill(uint8_t ch, uint8_t attr) {
    for (int i = 0; i < pc::kScreenColumns * pc::kScreenRows; ++i) {
      cells[i * 2] = ch;
      cells[i * 2 + 1] = attr;
    }
  }
  void Put(int row, int column, uint8_t ch, uint8_t attr) {
    cells[(row * pc::kScreenColumns + column) * 2] = ch;
    cells[(row * pc::kScreenColumns + column) * 2 + 1] = attr;
  }
  // Draws once with the cursor at the top left and returns what was sent ("" for nothing).
  std::string Draw(TtyScreen& screen, int row = 0, int column = 0, int hz = 0) {
    frames.clear();
    EXPECT_TRUE(screen.Draw(cells.data(), row, column, hz));
    EXPECT_LE(frames.size(), 1u);
    return frames.empty() ? "" : frames[0];
  }
  std::array<uint8_t, pc::kScreenBytes> cells{};
  std::vector<std::string> frames;
};

TEST_F(TtyScreenTest, FirstFrameDrawsEveryCellRowByRow) {
  TtyScreen screen = MakeScreen();
  std::string out = Draw(screen);
  EXPECT_EQ(Count(out, " "), 2000u);
  EXPECT_EQ(Count(out, "\x1b[38;5;248;48;5;16m"), 1u);  // light grey on black, set once
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(Count(out, "\x1b[" + std::to_string(row) + ";1H"), row == 1 ? 2u : 1u) << row;
  }
  EXPECT_EQ(out.substr(out.size() - 12), "\x1b[1;1H\x1b[?25h");
}

TEST_F(TtyScreenTest, UnchangedFrameSendsNothing) {
  TtyScreen screen = MakeScreen();
  Draw(screen);
  EXPECT_EQ(Draw(screen), "");
}

TEST_F(TtyScreenTest, OnlyChangedCellsAreSentAndNeighboursNeedNoMove) {
  TtyScreen screen = MakeScreen();
  Draw(screen);
  Put(2, 3, 'A', 0x07);
  Put(2, 4, 'B', 0x07);
  Put(9, 0, 'Z', 0x07);
  EXPECT_EQ(Draw(screen), "\x1b[?25l\x1b[3;4HAB\x1b[10;1HZ\x1b[1;1H\x1b[?25h");
}

TEST_F(TtyScreenTest, AfterTheLastColumnTheNextCellIsPlacedAgain) {
  TtyScreen screen = MakeScreen();
  Draw(screen);
  Put(0, 79, 'x', 0x07);
  Put(1, 0, 'y', 0x07);
  EXPECT_EQ(Draw(screen, 5, 5), "\x1b[?25l\x1b[1;80Hx\x1b[2;1Hy\x1b[6;6H\x1b[?25h");
}

TEST_F(TtyScreenTest, ColoursAreTheCgaPaletteWithoutTheBlinkBit) {
  TtyScreen screen = MakeScreen();
  Draw(screen);
  Put(0, 0, 'a', 0x9E);  // yellow on blue, blink
  Put(0, 1, 'b', 0x9E);
  Put(0, 2, 'c', 0x46);  // brown on red
  EXPECT_EQ(Draw(screen, 0, 3),
            "\x1b[?25l\x1b[38;5;227;48;5;19mab\x1b[38;5;130;48;5;124mc\x1b[?25h");
}

TEST_F(TtyScreenTest, TrueColourGivesTheExactPalette) {
  TtyScreen screen = MakeScreen(ColourDepth::kTrue);
  Fill(' ', 0x1E);
  Put(0, 0, 'x', 0x78);  // dark grey on light grey
  std::string out = Draw(screen);
  EXPECT_EQ(Count(out, "\x1b[38;2;255;255;85;48;2;0;0;170m"), 1u);
  EXPECT_EQ(Count(out, "\x1b[38;2;85;85;85;48;2;170;170;170mx"), 1u);
}

TEST_F(TtyScreenTest, CharactersAreCodePage866WithScreenGlyphs) {
  TtyScreen screen = MakeScreen();
  Draw(screen);
  Put(4, 0, 0xC9, 0x07);  // ╔
  Put(4, 1, 0xCD, 0x07);  // ═
  Put(4, 2, 0x8A, 0x07);  // К
  Put(4, 3, 0xA0, 0x07);  // а
  Put(4, 4, 0x00, 0x07);  // blank
  Put(4, 5, 0x01, 0x07);  // ☺
  Put(4, 6, 0xFC, 0x07);  // №
  EXPECT_EQ(Draw(screen, 24, 79), "\x1b[?25l\x1b[5;1H╔═Ка ☺№\x1b[25;80H\x1b[?25h");
}

TEST_F(TtyScreenTest, CursorOffTheScreenIsHidden) {
  TtyScreen screen = MakeScreen();
  Draw(screen);
  EXPECT_EQ(Draw(screen, -1, -1), "\x1b[?25l");
  EXPECT_EQ(Draw(screen, -1, -1), "");
  EXPECT_EQ(Draw(screen, 3, 7), "\x1b[4;8H\x1b[?25h");
}

TEST_F(TtyScreenTest, SpeakerShowsInTheTitleOnlyWhenItChanges) {
  TtyScreen screen = MakeScreen();
  Draw(screen);
  EXPECT_EQ(Draw(screen, 0, 0, 500), "\x1b]2;♪ 500 Hz\x07");
  EXPECT_EQ(Draw(screen, 0, 0, 500), "");
  EXPECT_EQ(Draw(screen, 0, 0, 0), "\x1b[23;0t\x1b[22;0t");
}

TEST_F(TtyScreenTest, InvalidatedScreenIsClearedAndDrawnWhole) {
  TtyScreen screen = MakeScreen();
  Draw(screen);
  screen.Invalidate();
  std::string out = Draw(screen);
  EXPECT_EQ(out.substr(0, 8), "\x1b[0m\x1b[2J");
  EXPECT_EQ(Count(out, " "), 2000u);
  EXPECT_EQ(Count(out, "\x1b[38;5;248;48;5;16m"), 1u);
}

TEST_F(TtyScreenTest, FailedOutputIsReported) {
  TtyScreen screen([](std::string_view) { return false; });
  EXPECT_FALSE(screen.Draw(cells.data(), 0, 0, 0));
}

}  // namespace
