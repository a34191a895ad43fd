// SPDX-License-Identifier: MIT
// INT 10h in text mode 3: 80x25, eight display pages of 4 KiB each from B800:0000; only page 0
// is what the terminal shows.
#include <cstring>

#include "platform/bios/bios.h"
#include "platform/pc/cost_model.h"
#include "platform/pc/text_video.h"

namespace bios {
namespace {

constexpr uint16_t kPageBytes = 0x1000;
constexpr int kLastRow = pc::kScreenRows - 1;
constexpr int kLastColumn = pc::kScreenColumns - 1;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;

pc::Machine& Enter(int64_t cost_ns = pc::cost::kBiosVideoNs) {
  pc::Machine& m = pc::Machine::Current();
  m.Advance(cost_ns);
  return m;
}

uint32_t CellAddress(uint8_t page, int row, int column) {
  return pc::Machine::Linear(pc::kTextVideoSegment, uint16_t((page & 7) * kPageBytes)) +
         uint32_t((row * pc::kScreenColumns + column) * 2);
}

uint32_t CursorAddress(uint8_t page) {
  return pc::Machine::Linear(kDataSegment, uint16_t(kCursorPositions + (page & 7) * 2));
}

void ReadCursorOf(pc::Machine& m, uint8_t page, uint8_t& row, uint8_t& column) {
  uint16_t word = m.ReadWord(CursorAddress(page));
  column = uint8_t(word & 0xFF);
  row = uint8_t(word >> 8);
}

void WriteCursorOf(pc::Machine& m, uint8_t page, uint8_t row, uint8_t column) {
  m.WriteWord(CursorAddress(page), uint16_t(row << 8 | column));
}

// Consecutive cells from the cursor, running on into the next rows as the hardware's linear
// memory does; the cursor stays.
void WriteCells(pc::Machine& m, uint8_t ch, const uint8_t* attr, uint16_t count, uint8_t page) {
  uint8_t row, column;
  ReadCursorOf(m, page, row, column);
  int cell = row * pc::kScreenColumns + column;
  for (uint16_t i = 0; i < count && cell < pc::kScreenColumns * pc::kScreenRows; ++i, ++cell) {
    uint32_t address = CellAddress(page, 0, 0) + uint32_t(cell * 2);
    m.WriteByte(address, ch);
    if (attr) m.WriteByte(address + 1, *attr);
  }
}

void ScrollWindowUp(pc::Machine& m, uint8_t page, uint8_t lines, uint8_t attr, int top, int left,
                    int bottom, int right) {
  int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = uint8_t(height);
  if (left == 0 && right == kLastColumn) {  // whole rows: one block move
    constexpr int kRowBytes = pc::kScreenColumns * 2;
    uint8_t* base = m.MemoryAt(CellAddress(page, 0, 0));
    std::memmove(base + top * kRowBytes, base + (top + lines) * kRowBytes,
                 size_t(height - lines) * kRowBytes);
    for (int row = bottom - lines + 1; row <= bottom; ++row) {
      for (int column = 0; column <= kLastColumn; ++column) {
        base[row * kRowBytes + column * 2] = ' ';
        base[row * kRowBytes + column * 2 + 1] = attr;
      }
    }
    return;
  }
  for (int row = top; row <= bottom; ++row) {
    int source = row + lines;
    for (int column = left; column <= right; ++column) {
      uint32_t to = CellAddress(page, row, column);
      if (source <= bottom) {
        uint32_t from = CellAddress(page, source, column);
        m.WriteByte(to, m.ReadByte(from));
        m.WriteByte(to + 1, m.ReadByte(from + 1));
      } else {
        m.WriteByte(to, ' ');
        m.WriteByte(to + 1, attr);
      }
    }
  }
}

}  // namespace

void SetCursor(uint8_t row, uint8_t column, uint8_t page) {
  WriteCursorOf(Enter(), page, row, column);
}

void GetCursor(uint8_t& row, uint8_t& column, uint8_t page) {
  ReadCursorOf(Enter(), page, row, column);
}

void ReadCharAttr(uint8_t& ch, uint8_t& attr, uint8_t page) {
  pc::Machine& m = Enter();
  uint8_t row, column;
  ReadCursorOf(m, page, row, column);
  uint32_t address = CellAddress(page, row, column);
  ch = m.ReadByte(address);
  attr = m.ReadByte(address + 1);
}

void WriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count, uint8_t page) {
  WriteCells(Enter(), ch, &attr, count, page);
}

void WriteChar(uint8_t ch, uint16_t count, uint8_t page) {
  WriteCells(Enter(), ch, nullptr, count, page);
}

void ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right) {
  pc::Machine& m = Enter(pc::cost::kBiosScrollNs);
  if (bottom > kLastRow) bottom = kLastRow;
  if (right > kLastColumn) right = kLastColumn;
  if (top > bottom || left > right) return;
  ScrollWindowUp(m, 0, lines, attr, top, left, bottom, right);
}

int Teletype(uint8_t ch, uint8_t page) {
  pc::Machine& m = Enter();
  uint8_t row, column;
  ReadCursorOf(m, page, row, column);
  switch (ch) {
    case kBell:
      break;
    case kBackspace:
      if (column > 0) --column;
      break;
    case kCarriageReturn:
      column = 0;
      break;
    case kLineFeed:
      ++row;
      break;
    default:
      m.WriteByte(CellAddress(page, row, column), ch);
      if (++column > kLastColumn) {
        column = 0;
        ++row;
      }
  }
  if (row > kLastRow) {
    // The new bottom line takes the colour of the cell the cursor was on, as the BIOS does.
    uint8_t attr = m.ReadByte(CellAddress(page, kLastRow, column) + 1);
    ScrollWindowUp(m, page, 1, attr, 0, 0, kLastRow, kLastColumn);
    row = kLastRow;
  }
  WriteCursorOf(m, page, row, column);
  const auto& mirror = m.Video().teletype_mirror;
  if (page == 0 && mirror && !mirror(ch)) return 101;  // the disk write error of a text file
  return 0;
}

}  // namespace bios
