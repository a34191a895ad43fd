// SPDX-License-Identifier: MIT
// One key typed on the PC keyboard as the keyboard sends it (scan code set 1 after the 8042's
// translation): the bytes of the press and the bytes of the release. Key scripts and the host
// terminal both turn what they are given into keystrokes and type them at the same pace.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pc {
class Machine;
}

namespace terminal {

struct Keystroke {
  std::vector<uint8_t> press;    // make codes (a capital comes with Shift held around it)
  std::vector<uint8_t> release;  // break codes
  bool operator==(const Keystroke&) const = default;
};

// A key is held this long, and the next key goes down this long after the previous one: a brisk
// typist. A program that polls the last scan code sees each press for the whole hold time.
inline constexpr int64_t kKeyHoldNs = 40'000'000;
inline constexpr int64_t kKeyIntervalNs = 100'000'000;

// A character of the US layout's main keys: letters, digits, punctuation and space; capitals and
// shifted symbols with Shift. Nothing for other characters.
std::optional<Keystroke> KeystrokeForCharacter(char ch);

// The named keys of key scripts and the host terminal's special keys, by name without the angle
// brackets, in any case: Enter, Esc, Space, Backspace, Tab, KPEnter, KP0..KP9, KPPlus, KPMinus,
// KPStar, KPSlash, KPDot, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del.
std::optional<Keystroke> KeystrokeForName(std::string_view name);

// Ctrl-Break: Ctrl down, the Break key (which sends E0 46 / E0 C6 while Ctrl is held), Ctrl up.
std::vector<uint8_t> ScanCodesForCtrlBreak();

// Puts the press at `press_ns` and the release kKeyHoldNs later on the machine's schedule, both
// fed to the keyboard controller.
void ScheduleKeystroke(pc::Machine& machine, const Keystroke& key, int64_t press_ns);

}  // namespace terminal
