// SPDX-License-Identifier: MIT
#include "platform/host/ascii.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// The case of the code-page letters is the page's affair: 0xE0 is "р" in 866 and "а" in 1251.
TEST(Ascii, ChangesTheLatinLettersAndNoOtherByte) {
  for (int byte = 0; byte < 256; ++byte) {
    const char ch = char(byte);
    const bool small = byte >= 'a' && byte <= 'z';
    const bool capital = byte >= 'A' && byte <= 'Z';
    EXPECT_EQ(AsciiUpper(ch), small ? char(byte - 32) : ch) << byte;
    EXPECT_EQ(AsciiLower(ch), capital ? char(byte + 32) : ch) << byte;
  }
}

TEST(Ascii, ComparesIgnoringOnlyTheCaseOfLatinLetters) {
  struct Case {
    std::string_view a, b;
    bool same;
  };
  const Case cases[] = {
      {"LINEREC.MRK", "linerec.mrk", true},
      {"Box", "bOX", true},
      {"", "", true},
      {"box", "boxes", false},
      {"\xE0", "\xC0", false},
      {"@", "`", false},
      {"[", "{", false},
      {"C:\\1", "c:\\1", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameIgnoringAsciiCase(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(SameIgnoringAsciiCase(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
  static_assert(SameIgnoringAsciiCase("Drive", "DRIVE"), "usable where a constant is needed");
}

TEST(Ascii, StartsIgnoringCaseNeedsTheWholePrefix) {
  EXPECT_TRUE(StartsIgnoringAsciiCase("pc_drives", "PC_"));
  EXPECT_TRUE(StartsIgnoringAsciiCase("PC_", "PC_"));
  EXPECT_TRUE(StartsIgnoringAsciiCase("anything", ""));
  EXPECT_FALSE(StartsIgnoringAsciiCase("PC", "PC_"));
  EXPECT_FALSE(StartsIgnoringAsciiCase("XPC_DRIVES", "PC_"));
}

}  // namespace
}  // namespace host
