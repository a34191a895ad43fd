// SPDX-License-Identifier: MIT
// The 80x25 colour text screen: video memory at B800:0000, two bytes a cell (code page 866
// character, then attribute: foreground in bits 0..3, background in 4..6, blink in 7).
#pragma once

#include <cstdint>
#include <functional>

namespace pc {

class Machine;

inline constexpr uint16_t kTextVideoSegment = 0xB800;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;

class TextVideo {
 public:
  explicit TextVideo(Machine& machine);

  // Rows and columns count from 0 here, as the BIOS counts them.
  uint8_t Char(int row, int column) const { return cells_[Offset(row, column)]; }
  uint8_t Attr(int row, int column) const { return cells_[Offset(row, column) + 1]; }
  void Put(int row, int column, uint8_t ch, uint8_t attr) {
    cells_[Offset(row, column)] = ch;
    cells_[Offset(row, column) + 1] = attr;
  }
  const uint8_t* Cells() const { return cells_; }
  void Clear(uint8_t attr);

  // Where the BIOS teletype service also sends its characters (PC_SCREEN=text); returns false
  // when the host stream failed.
  std::function<bool(uint8_t ch)> teletype_mirror;

 private:
  static int Offset(int row, int column) { return (row * kScreenColumns + column) * 2; }
  uint8_t* cells_;
};

}  // namespace pc
