// SPDX-License-Identifier: MIT
// Key scripts (PC_KEYS): keys typed on the emulated keyboard at given seconds of emulated time, so
// that a program can be driven without anyone at the keyboard.
//
// The script is given inline, lines "SECONDS KEYS" separated by newlines or ';', or as "@FILE" to
// read it from a file. KEYS are typed one after another, each pressed and released: letters and
// top-row digits as they stand (capitals with Shift), and named keys in angle brackets: <Enter>,
// <Esc>, <Space>, <Backspace>, <Tab>, <KPEnter>, <KP0>..<KP9> and the others of
// terminal::KeystrokeForName. Blanks between keys are ignored; empty lines and lines starting with
// '#' are skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/keystroke.h"

namespace pc {
class Machine;
}

namespace computer {

struct KeyScript {
  struct Entry {
    double at_seconds = 0;  // emulated time from power-on of the first key's press
    std::vector<terminal::Keystroke> keys;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> entries;
};

// On a fault returns nothing and says in `error` what is wrong and on which line (counted over
// both separators), without naming the setting.
std::optional<KeyScript> ParseKeyScript(std::string_view text, std::string& error);

// Types every key of the script on the machine's keyboard: the first key of an entry goes down at
// its time, each following one kKeyIntervalNs after the one before.
void ScheduleKeyScript(pc::Machine& machine, const KeyScript& script);

}  // namespace computer
