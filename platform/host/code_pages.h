// SPDX-License-Identifier: MIT
// Code page 866 (the recorder's screen and DOS names) and code page 1251 (the viewer's texts and
// settings file), to and from UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// A code page 866 byte as the character it stands for. With `screen_glyphs` the control bytes
// 0x01..0x1F and 0x7F show as the glyphs the PC's character generator draws for them (0x00 as a
// blank), as on the text screen.
char32_t Cp866ToUnicode(uint8_t byte, bool screen_glyphs = false);
std::string Cp866ToUtf8(std::string_view text, bool screen_glyphs = false);
// Characters without a place in code page 866 become `replacement`.
std::string Utf8ToCp866(std::string_view text, char replacement = '?');

char32_t Cp1251ToUnicode(uint8_t byte);
std::string Cp1251ToUtf8(std::string_view text);
std::string Utf8ToCp1251(std::string_view text, char replacement = '?');
// The first character of `text` that code page 1251 has no byte for, as UTF-8 (of a malformed
// sequence, its first byte); empty when the code page can write every character.
std::string FirstCharacterOutsideCp1251(std::string_view text);

// UTF-8 of one character.
std::string EncodeUtf8(char32_t character);

}  // namespace host
