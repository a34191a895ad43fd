// SPDX-License-Identifier: MIT
// The recorder's screen texts are code page 866, as the video card's character generator shows
// them. They are written here in their Russian form and turned into 866 bytes at compile time;
// a character that 866 has no place for stops the build.
#pragma once

#include <cstddef>
#include <string_view>

namespace linerec {

consteval char Cp866Byte(char32_t ch) {
  if (ch < 0x80) return char(ch);
  if (ch >= U'А' && ch <= U'п') return char(0x80 + (ch - U'А'));
  if (ch >= U'р' && ch <= U'я') return char(0xE0 + (ch - U'р'));
  if (ch == U'Ё') return char(0xF0);
  if (ch == U'ё') return char(0xF1);
  if (ch == U'№') return char(0xFC);
  throw "no place in code page 866";
}

template <size_t N>
class Cp866Text {
 public:
  consteval Cp866Text(const char (&utf8)[N]) {  // NOLINT: built from literals only
    for (size_t i = 0; i + 1 < N;) {
      unsigned lead = static_cast<unsigned char>(utf8[i]);
      char32_t ch;
      if (lead < 0x80) {
        ch = lead;
        i += 1;
      } else if ((lead & 0xE0) == 0xC0) {
        ch = char32_t((lead & 0x1F) << 6 | (utf8[i + 1] & 0x3F));
        i += 2;
      } else {
        ch = char32_t((lead & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F));
        i += 3;
      }
      bytes_[length_++] = Cp866Byte(ch);
    }
  }
  constexpr std::string_view View() const { return {bytes_, length_}; }

 private:
  char bytes_[N]{};
  size_t length_ = 0;
};

}  // namespace linerec
