// SPDX-License-Identifier: MIT
// Letter case of the 26 Latin letters only. DOS names, drive letters, settings and the words of
// our scripts are ASCII; a byte of 0x80 and above is a code-page letter whose case depends on the
// page (866 or 1251), so it is left as it is, and so is every byte whatever the host's locale.
#pragma once

#include <cstddef>
#include <string_view>

namespace host {

constexpr char AsciiUpper(char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch; }

constexpr char AsciiLower(char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; }

constexpr bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

constexpr bool StartsIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         SameIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace host
