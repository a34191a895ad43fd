// SPDX-License-Identifier: MIT
#include "platform/pc/text_video.h"

#include "platform/pc/machine.h"

namespace pc {

TextVideo::TextVideo(Machine& machine)
    : cells_(machine.MemoryAt(Machine::Linear(kTextVideoSegment, 0))) {}

void TextVideo::Clear(uint8_t attr) {
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) Put(row, column, ' ', attr);
  }
}

}  // namespace pc
