// SPDX-License-Identifier: MIT
// The PC BIOS services a DOS program calls (INT 10h video, INT 16h keyboard), the BIOS data area
// words it touches, and the BIOS's own interrupt handlers that power-on installs.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/pc/machine.h"

namespace bios {

// BIOS data area, segment 0x40.
inline constexpr uint16_t kDataSegment = 0x40;
inline constexpr uint16_t kKeyboardFlags = 0x17;  // bit 2 Ctrl, bit 3 Alt, bits 0/1 Shift
inline constexpr uint16_t kKeyboardHead = 0x1A;
inline constexpr uint16_t kKeyboardTail = 0x1C;
inline constexpr uint16_t kKeyboardBufferStart = 0x1E;  // 16 words
inline constexpr uint16_t kKeyboardBufferEnd = 0x3E;
inline constexpr uint16_t kVideoMode = 0x49;
inline constexpr uint16_t kVideoColumns = 0x4A;
inline constexpr uint16_t kCursorPositions = 0x50;  // one word per page: column, row
inline constexpr uint16_t kTickCount = 0x6C;        // double word
inline constexpr uint16_t kMidnightFlag = 0x70;
inline constexpr uint16_t kBreakFlag = 0x71;  // bit 7 set by Ctrl-Break
inline constexpr uint16_t kKeyboardBufferStartPointer = 0x80;
inline constexpr uint16_t kKeyboardBufferEndPointer = 0x82;
inline constexpr uint32_t kTicksPerDay = 0x1800B0;

inline constexpr uint8_t kTimerVector = 0x08;
inline constexpr uint8_t kKeyboardVector = 0x09;
inline constexpr uint8_t kCtrlBreakVector = 0x1B;
inline constexpr uint8_t kUserTickVector = 0x1C;

// What power-on leaves behind: the BIOS data area filled in, the screen cleared in mode 3, the
// BIOS's handlers on the timer (8), keyboard (9) and the unexpected hardware interrupts, the
// timer ticking, and the interrupt controllers' masks as the BIOS leaves them for DOS.
inline constexpr uint8_t kPowerOnMasterMask = 0xB8;  // IRQ 0, 1, 2 and 6 open
inline constexpr uint8_t kPowerOnSlaveMask = 0x9D;   // IRQ 9, 13 and 14 open
void PowerOn(pc::Machine& machine);

// The PC's date and time set to read `local_seconds` (local civil time, seconds from 1970-01-01
// 00:00) now, as DOS's set date and set time services leave it: the clock's local base moves, the
// BIOS tick count holds the new time of day and the midnight flag is clear.
void SetDateTime(pc::Machine& machine, int64_t local_seconds);

// INT 10h. Rows and columns count from 0; `page` is the display page (only page 0 is shown).
void SetCursor(uint8_t row, uint8_t column, uint8_t page = 0);                       // AH=02h
void GetCursor(uint8_t& row, uint8_t& column, uint8_t page = 0);                     // AH=03h
void ReadCharAttr(uint8_t& ch, uint8_t& attr, uint8_t page = 0);                     // AH=08h
void WriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count = 1, uint8_t page = 0);  // AH=09h
void WriteChar(uint8_t ch, uint16_t count = 1, uint8_t page = 0);                    // AH=0Ah
// AH=06h: scrolls the window up by `lines` (0 clears it), filling with blanks in `attr`.
void ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right);
// AH=0Eh: writes at the cursor and moves it on; BEL, BS, CR and LF act; the screen scrolls at
// the bottom. Returns 0, or the run-time error number of an output that failed (the screen may
// be mirrored to a host stream that can fail).
int Teletype(uint8_t ch, uint8_t page = 0);

// INT 16h.
bool KeyPressed();   // AH=01h: a key is waiting in the BIOS buffer
uint16_t ReadKey();  // AH=00h: scan code in the high byte, character in the low byte

}  // namespace bios
