// SPDX-License-Identifier: MIT
// The console: a current colour attribute and an active text window over the 80 x 25 colour
// screen, and the few operations the recorder draws its screen with. Coordinates are screen
// coordinates from 1; colours are the PC's colour numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace linerec {

inline constexpr uint8_t kScreenColumns = 80;
inline constexpr uint8_t kScreenRows = 25;
inline constexpr int kLabelCount = 16;
inline constexpr uint8_t kSingleFrame = 0;
inline constexpr uint8_t kDoubleFrame = 1;

struct Label {
  uint16_t row = 0;
  uint16_t column = 0;
  std::string text;
};

extern uint8_t text_attribute;
extern Label label_table[kLabelCount];
extern uint16_t highlighted_label;

void LoadConsoleState();
void SetLabelStartValues();

// The attribute of the cell under the cursor: the colours the program was started in.
uint8_t ReadTextAttribute();

void SetColors(uint8_t background, uint8_t foreground);
void SetTextWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
// The active window filled with blanks in the current attribute, the cursor at its corner.
void ClearWindow();
// The whole screen made the active window and cleared.
void ClearScreen();
void ClearAndWrite(uint8_t background, uint8_t foreground, std::string_view text);
void WriteAt(uint8_t column, uint8_t row, uint8_t background, uint8_t foreground,
             std::string_view text);
void PutFrameChar(uint8_t ch);
void DrawBoxFrame(uint8_t style, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void DrawFramedWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t background,
                      uint8_t foreground, uint8_t style);
void DrawChannelPanel(int channel);
void DrawLabels();

}  // namespace linerec
