// SPDX-License-Identifier: MIT
#include "platform/terminal/tty_screen.h"

#include <cstdio>

#include "platform/host/code_pages.h"

namespace terminal {
namespace {

struct Rgb {
  uint8_t r, g, b;
};

// The CGA palette: the two intensity levels 0xAA and 0x55 mixed per channel, and brown, whose
// green the monitor halves, in place of dark yellow.
constexpr Rgb kCgaPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
// The nearest fixed entries of the 256-colour palette (its 6x6x6 cube and grey ramp), which,
// unlike the first sixteen, terminals do not retheme.
constexpr int kCga256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                             240, 63, 83, 87, 203, 207, 227, 231};

constexpr uint8_t kForegroundMask = 0x0F;
constexpr int kBackgroundShift = 4;
constexpr uint8_t kBackgroundMask = 0x07;  // bit 7 is blink, not a colour

bool OnScreen(int row, int column) {
  return row >= 0 && row < pc::kScreenRows && column >= 0 && column < pc::kScreenColumns;
}

void AppendMove(int row, int column, std::string& out) {
  char text[24];
  int length = std::snprintf(text, sizeof text, "\x1b[%d;%dH", row + 1, column + 1);
  out.append(text, size_t(length));
}

}  // namespace

TtyScreen::TtyScreen(Output output, ColourDepth depth) : output_(std::move(output)), depth_(depth) {
  for (int byte = 0; byte < 256; ++byte) {
    glyphs_[byte] = host::Cp866ToUtf8(std::string(1, char(byte)), /*screen_glyphs=*/true);
  }
}

void TtyScreen::Invalidate() {
  last_frame_valid_ = false;
  clear_first_ = true;
  terminal_row_ = terminal_column_ = terminal_attr_ = kUnknown;
  cursor_known_ = false;
}

bool TtyScreen::Draw(const uint8_t* cells, int cursor_row, int cursor_column, int speaker_hz) {
  std::string out;
  if (clear_first_) {
    out += "\x1b[0m\x1b[2J";
    clear_first_ = false;
  }
  bool cells_drawn = false;
  for (int row = 0; row < pc::kScreenRows; ++row) {
    for (int column = 0; column < pc::kScreenColumns; ++column) {
      int offset = (row * pc::kScreenColumns + column) * 2;
      uint8_t ch = cells[offset];
      uint8_t attr = cells[offset + 1];
      if (last_frame_valid_ && last_frame_[offset] == ch && last_frame_[offset + 1] == attr) {
        continue;
      }
      if (!cells_drawn && (!cursor_known_ || cursor_visible_)) {
        out += "\x1b[?25l";  // no cursor flickering across the cells being drawn
        cursor_visible_ = false;
        cursor_known_ = true;
      }
      cells_drawn = true;
      DrawCell(row, column, ch, attr, out);
      last_frame_[offset] = ch;
      last_frame_[offset + 1] = attr;
    }
  }
  last_frame_valid_ = true;
  AppendCursor(cursor_row, cursor_column, out);
  AppendSpeaker(speaker_hz, out);
  return out.empty() || output_(out);
}

void TtyScreen::DrawCell(int row, int column, uint8_t ch, uint8_t attr, std::string& out) {
  if (terminal_row_ != row || terminal_column_ != column) AppendMove(row, column, out);
  if (terminal_attr_ != attr) AppendColours(attr, out);
  out += glyphs_[ch];
  terminal_row_ = row;
  terminal_column_ = column + 1;
  terminal_attr_ = attr;
  // Past the last column terminals differ (a pending wrap, or a wrap at once).
  if (terminal_column_ == pc::kScreenColumns) terminal_row_ = terminal_column_ = kUnknown;
}

void TtyScreen::AppendColours(uint8_t attr, std::string& out) const {
  int foreground = attr & kForegroundMask;
  int background = (attr >> kBackgroundShift) & kBackgroundMask;
  char text[64];
  int length;
  if (depth_ == ColourDepth::kTrue) {
    const Rgb& f = kCgaPalette[foreground];
    const Rgb& b = kCgaPalette[background];
    length = std::snprintf(text, sizeof text, "\x1b[38;2;%d;%d;%d;48;2;%d;%d;%dm", f.r, f.g, f.b,
                           b.r, b.g, b.b);
  } else {
    length = std::snprintf(text, sizeof text, "\x1b[38;5;%d;48;5;%dm", kCga256[foreground],
                           kCga256[background]);
  }
  out.append(text, size_t(length));
}

void TtyScreen::AppendCursor(int cursor_row, int cursor_column, std::string& out) {
  bool visible = OnScreen(cursor_row, cursor_column);
  if (visible && (terminal_row_ != cursor_row || terminal_column_ != cursor_column)) {
    AppendMove(cursor_row, cursor_column, out);
    terminal_row_ = cursor_row;
    terminal_column_ = cursor_column;
  }
  if (!cursor_known_ || cursor_visible_ != visible) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_visible_ = visible;
    cursor_known_ = true;
  }
}

void TtyScreen::AppendSpeaker(int speaker_hz, std::string& out) {
  if (speaker_hz == speaker_hz_) return;
  if (speaker_hz > 0) {
    out += "\x1b]2;\xE2\x99\xAA " + std::to_string(speaker_hz) + " Hz\x07";  // a note: U+266A
  } else {
    out += "\x1b[23;0t\x1b[22;0t";  // the title saved on entering, saved again for the next time
  }
  speaker_hz_ = speaker_hz;
}

}  // namespace terminal
