// SPDX-License-Identifier: MIT
// Draws the PC's 80x25 text screen in a host terminal with ANSI sequences: each cell's code page
// 866 character as the glyph the PC shows, its foreground and background in the exact CGA
// palette, and the PC's cursor as the terminal's cursor. Only cells that changed since the last
// frame are sent. The terminal's modes (alternate screen, raw input) are HostTerminal's; this
// class only writes to the output it is given, so it can be watched in tests.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/pc/text_video.h"

namespace terminal {

enum class ColourDepth { k256, kTrue };

class TtyScreen {
 public:
  // Gets each frame's bytes in one piece; returns false when the terminal is gone.
  using Output = std::function<bool(std::string_view bytes)>;

  // What the front end sends on entering and leaving the full-screen mode: the alternate screen,
  // the title saved and given back, application keypad mode.
  static constexpr std::string_view kEnterSequence = "\x1b[?1049h\x1b[22;0t\x1b=\x1b[0m\x1b[2J";
  static constexpr std::string_view kLeaveSequence = "\x1b[0m\x1b[?25h\x1b>\x1b[23;0t\x1b[?1049l";

  explicit TtyScreen(Output output, ColourDepth depth = ColourDepth::k256);

  // Draws a frame: `cells` as pc::TextVideo::Cells() holds them, the cursor at row and column
  // (from 0; outside the screen hides it), and the speaker's pitch (0 while silent), which shows
  // in the terminal's title so that the screen itself stays as the program drew it. Writes
  // nothing when nothing changed. False when the output failed.
  bool Draw(const uint8_t* cells, int cursor_row, int cursor_column, int speaker_hz);
  // The next frame clears the terminal and is drawn whole (after a resize, which may have
  // reflowed what was there).
  void Invalidate();

 private:
  static constexpr int kUnknown = -1;

  void DrawCell(int row, int column, uint8_t ch, uint8_t attr, std::string& out);
  void AppendColours(uint8_t attr, std::string& out) const;
  void AppendCursor(int cursor_row, int cursor_column, std::string& out);
  void AppendSpeaker(int speaker_hz, std::string& out);

  Output output_;
  ColourDepth depth_;
  std::array<std::string, 256> glyphs_;
  std::array<uint8_t, pc::kScreenBytes> last_frame_{};
  bool last_frame_valid_ = false;
  bool clear_first_ = false;
  // What the terminal is known to be showing; kUnknown after anything that may have moved it.
  int terminal_row_ = kUnknown;
  int terminal_column_ = kUnknown;
  int terminal_attr_ = kUnknown;
  bool cursor_visible_ = true;  // the terminal's cursor as the last frame left it
  bool cursor_known_ = false;
  int speaker_hz_ = 0;
};

}  // namespace terminal
