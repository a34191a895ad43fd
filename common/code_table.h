// SPDX-License-Identifier: MIT
// The 38-character table in which recording names carry year, month, day and hour. J stands
// before I: the recorder of the first installations was built with that order, and every name
// on disk since then depends on it.
#pragma once

#include <string_view>

namespace common {

inline constexpr std::string_view kCodeTable = "0123456789ABCDEFGHJIKLMNOPQRSTUVWXYZ_$";
inline constexpr int kCodeTableSize = 38;
static_assert(kCodeTable.size() == kCodeTableSize);

// Years before 2000 are coded by their last digit through this table, in lower case; DOS keeps
// names in capitals, so on disk they read Q to Z (and a reader takes them for 2026 to 2035).
inline constexpr std::string_view kEarlyYearTable = "qrstuvwxyz";

// A character's place in the code table, lower-case letters read as capitals; -1 for a character
// that is not in it.
constexpr int CodeOf(char ch) {
  if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  for (int i = 0; i < kCodeTableSize; ++i) {
    if (kCodeTable[i] == ch) return i;
  }
  return -1;
}

}  // namespace common
