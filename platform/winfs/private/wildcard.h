// SPDX-License-Identifier: MIT
// Windows name patterns as the directory search reads them. Besides `*` (any run of
// characters) and `?`, a pattern keeps the DOS habits the system carried over: a `?` before a
// dot or at the end may match nothing ("A??" finds "A" and "AB"); a `*` just before a dot stops
// at the name's last dot, so "*.3" finds "K5F93005.3" but not "X.3.OLD"; a dot at the end, or
// before a wildcard, also matches the end of a name without one, so "*." finds names without
// an extension and "*.*" finds every name. Letters match ignoring case.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace winfs {

class WindowsPattern {
 public:
  explicit WindowsPattern(std::string_view pattern);
  bool Matches(std::string_view name) const;
  bool MatchesEverything() const { return everything_; }
  bool HasWildcards() const { return wildcards_; }

 private:
  enum class Op : uint8_t { kChar, kStar, kStarToLastDot, kQuestion, kDot };
  struct Token {
    Op op;
    char ch;
  };
  std::vector<Token> tokens_;
  bool everything_ = false;
  bool wildcards_ = false;
  mutable std::vector<uint8_t> here_, next_;  // positions of the name the pattern has reached
};

}  // namespace winfs
