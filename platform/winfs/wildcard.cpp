// SPDX-License-Identifier: MIT
#include "platform/winfs/private/wildcard.h"

#include <algorithm>

#include "platform/host/ascii.h"
#include "platform/winfs/private/windows_path.h"

namespace winfs {
namespace {

// Names are UTF-8, where one character takes one to four bytes; a `?` stands for a character.
// A byte that opens no well-formed sequence counts as a character of its own.
size_t CharacterBytes(std::string_view name, size_t p) {
  const uint8_t lead = uint8_t(name[p]);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (p + length > name.size()) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((uint8_t(name[p + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

}  // namespace

WindowsPattern::WindowsPattern(std::string_view pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    char ch = pattern[i];
    char after = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (ch == '?') {
      tokens_.push_back({Op::kQuestion, 0});
    } else if (ch == '*') {
      tokens_.push_back({after == '.' ? Op::kStarToLastDot : Op::kStar, 0});
    } else if (ch == '.' && (after == '\0' || after == '?' || after == '*')) {
      tokens_.push_back({Op::kDot, 0});
    } else {
      tokens_.push_back({Op::kChar, host::AsciiUpper(ch)});
    }
    wildcards_ = wildcards_ || ch == '?' || ch == '*';
  }
  everything_ = pattern == "*" || pattern == "*.*";
}

// Runs the pattern over the name as a set of reachable positions, one token at a time, so no
// pattern can make a long name cost more than tokens x length steps.
bool WindowsPattern::Matches(std::string_view name) const {
  if (everything_) return true;
  const size_t n = name.size();
  const size_t last_dot = name.rfind('.');
  here_.assign(n + 1, 0);
  here_[0] = 1;
  for (const Token& token : tokens_) {
    next_.assign(n + 1, 0);
    bool any = false;
    for (size_t p = 0; p <= n; ++p) {
      if (!here_[p]) continue;
      any = true;
      switch (token.op) {
        case Op::kChar:
          if (p < n && host::AsciiUpper(name[p]) == token.ch) next_[p + 1] = 1;
          break;
        case Op::kStar:
          std::fill(next_.begin() + p, next_.end(), 1);
          break;
        case Op::kStarToLastDot: {
          size_t limit = (last_dot != std::string_view::npos && p <= last_dot) ? last_dot : n;
          std::fill(next_.begin() + p, next_.begin() + limit + 1, 1);
          break;
        }
        case Op::kQuestion:
          next_[(p == n || name[p] == '.') ? p : p + CharacterBytes(name, p)] = 1;
          break;
        case Op::kDot:
          if (p < n && name[p] == '.') next_[p + 1] = 1;
          if (p == n) next_[p] = 1;
          break;
      }
    }
    if (!any) return false;
    here_.swap(next_);
  }
  return here_[n] != 0;
}

}  // namespace winfs
