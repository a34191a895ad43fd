// SPDX-License-Identifier: MIT
// Scan code set 1 (what the 8042 hands the PC after translation) to the characters the BIOS
// stores for them, US layout.
#pragma once

#include <cstdint>

namespace bios::scan {

inline constexpr uint8_t kEsc = 0x01;
inline constexpr uint8_t kEnter = 0x1C;
inline constexpr uint8_t kCtrl = 0x1D;
inline constexpr uint8_t kLeftShift = 0x2A;
inline constexpr uint8_t kRightShift = 0x36;
inline constexpr uint8_t kAlt = 0x38;
inline constexpr uint8_t kCapsLock = 0x3A;
inline constexpr uint8_t kNumLock = 0x45;
inline constexpr uint8_t kScrollLock = 0x46;  // after E0 and with Ctrl held: Break
inline constexpr uint8_t kPausePrefix = 0xE1;
inline constexpr uint8_t kFirstKeypad = 0x47;  // keypad 7 / Home
inline constexpr uint8_t kLastKeypad = 0x53;   // keypad . / Del

// Plain and shifted characters of the main keys, 0 for keys that give none.
// clang-format off
inline constexpr char kPlain[0x3A] = {
    0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 8,   9,
    'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 13,  0,   'a', 's',
    'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,  '\\', 'z', 'x', 'c', 'v',
    'b', 'n', 'm', ',', '.', '/', 0,   '*', 0,   ' '};
inline constexpr char kShifted[0x3A] = {
    0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,   0,
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,   'A', 'S',
    'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C', 'V',
    'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};
// clang-format on
// Keypad kFirstKeypad..kLastKeypad with Num Lock on.
inline constexpr char kKeypad[13] = {'7', '8', '9', '-', '4', '5', '6',
                                     '+', '1', '2', '3', '0', '.'};

}  // namespace bios::scan
