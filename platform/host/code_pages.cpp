// SPDX-License-Identifier: MIT
#include "platform/host/code_pages.h"

#include <array>

namespace host {
namespace {

using UpperHalf = std::array<char16_t, 128>;

// Code page 866, bytes 0x80..0xFF: the Russian alphabet split around the box-drawing block so
// that 0xB0..0xDF sit where the IBM character set keeps them (the screen frames of DOS programs
// drew with the same bytes in every country).
constexpr UpperHalf kCp866Upper = {
    // 0x80: А..П
    u'А', u'Б', u'В', u'Г', u'Д', u'Е', u'Ж', u'З', u'И', u'Й', u'К', u'Л', u'М', u'Н', u'О', u'П',
    // 0x90: Р..Я
    u'Р', u'С', u'Т', u'У', u'Ф', u'Х', u'Ц', u'Ч', u'Ш', u'Щ', u'Ъ', u'Ы', u'Ь', u'Э', u'Ю', u'Я',
    // 0xA0: а..п
    u'а', u'б', u'в', u'г', u'д', u'е', u'ж', u'з', u'и', u'й', u'к', u'л', u'м', u'н', u'о', u'п',
    // 0xB0: shades and box drawing
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    // 0xE0: р..я
    u'р', u'с', u'т', u'у', u'ф', u'х', u'ц', u'ч', u'ш', u'щ', u'ъ', u'ы', u'ь', u'э', u'ю', u'я',
    // 0xF0: Ukrainian and Belarusian letters, then signs; 0xFF is the no-break space
    u'Ё', u'ё', u'Є', u'є', u'Ї', u'ї', u'Ў', u'ў', u'°', u'∙', u'·', u'√', u'№', u'¤', u'■',
    u'\u00A0'};

// What the PC's character generator draws for the control bytes 0x01..0x1F.
constexpr std::array<char16_t, 32> kScreenControlGlyphs = {
    u' ', u'☺', u'☻', u'♥', u'♦', u'♣', u'♠', u'•', u'◘', u'○', u'◙', u'♂', u'♀', u'♪', u'♫', u'☼',
    u'►', u'◄', u'↕', u'‼', u'¶', u'§', u'▬', u'↨', u'↑', u'↓', u'→', u'←', u'∟', u'↔', u'▲', u'▼'};
constexpr char16_t kScreenGlyph7F = u'⌂';

// Code page 1251, bytes 0x80..0xFF. 0x98 has no character; Windows passes it through as the C1
// control U+0098, which keeps every byte round-tripping.
constexpr UpperHalf kCp1251Upper = {
    // 0x80
    u'Ђ', u'Ѓ', u'‚', u'ѓ', u'„', u'…', u'†', u'‡', u'€', u'‰', u'Љ', u'‹', u'Њ', u'Ќ', u'Ћ', u'Џ',
    // 0x90
    u'ђ', u'‘', u'’', u'“', u'”', u'•', u'–', u'—', u'\u0098', u'™', u'љ', u'›', u'њ', u'ќ', u'ћ',
    u'џ',
    // 0xA0
    u'\u00A0', u'Ў', u'ў', u'Ј', u'¤', u'Ґ', u'¦', u'§', u'Ё', u'©', u'Є', u'«', u'¬', u'\u00AD',
    u'®', u'Ї',
    // 0xB0
    u'°', u'±', u'І', u'і', u'ґ', u'µ', u'¶', u'·', u'ё', u'№', u'є', u'»', u'ј', u'Ѕ', u'ѕ', u'ї',
    // 0xC0: А..Я
    u'А', u'Б', u'В', u'Г', u'Д', u'Е', u'Ж', u'З', u'И', u'Й', u'К', u'Л', u'М', u'Н', u'О', u'П',
    u'Р', u'С', u'Т', u'У', u'Ф', u'Х', u'Ц', u'Ч', u'Ш', u'Щ', u'Ъ', u'Ы', u'Ь', u'Э', u'Ю', u'Я',
    // 0xE0: а..я
    u'а', u'б', u'в', u'г', u'д', u'е', u'ж', u'з', u'и', u'й', u'к', u'л', u'м', u'н', u'о', u'п',
    u'р', u'с', u'т', u'у', u'ф', u'х', u'ц', u'ч', u'ш', u'щ', u'ъ', u'ы', u'ь', u'э', u'ю', u'я'};

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at `pos` and moves past it; a malformed sequence yields kInvalid
// and skips one byte.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  auto byte = [&](size_t i) { return uint8_t(text[i]); };
  uint8_t lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || pos + length > text.size()) {
    ++pos;
    return kInvalid;
  }
  char32_t value = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    uint8_t next = byte(pos + i);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kInvalid;
    }
    value = value << 6 | (next & 0x3F);
  }
  static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return kInvalid;
  }
  pos += length;
  return value;
}

int FindInUpperHalf(const UpperHalf& table, char32_t character) {
  for (int i = 0; i < 128; ++i) {
    if (table[i] == character) return 0x80 + i;
  }
  return -1;
}

int Cp866ByteOf(char32_t character) {
  if (character < 0x80) return int(character);
  if (int byte = FindInUpperHalf(kCp866Upper, character); byte >= 0) return byte;
  // Text copied off the screen carries the generator's glyphs for the control bytes.
  for (int i = 1; i < 32; ++i) {
    if (kScreenControlGlyphs[i] == character) return i;
  }
  if (character == kScreenGlyph7F) return 0x7F;
  return -1;
}

int Cp1251ByteOf(char32_t character) {
  if (character < 0x80) return int(character);
  return FindInUpperHalf(kCp1251Upper, character);
}

template <typename ByteOf>
std::string FromUtf8(std::string_view text, char replacement, ByteOf byte_of) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    char32_t character = DecodeUtf8(text, pos);
    int byte = character == kInvalid ? -1 : byte_of(character);
    out += byte < 0 ? replacement : char(byte);
  }
  return out;
}

}  // namespace

std::string EncodeUtf8(char32_t character) {
  std::string out;
  if (character < 0x80) {
    out += char(character);
  } else if (character < 0x800) {
    out += char(0xC0 | (character >> 6));
    out += char(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    out += char(0xE0 | (character >> 12));
    out += char(0x80 | ((character >> 6) & 0x3F));
    out += char(0x80 | (character & 0x3F));
  } else {
    out += char(0xF0 | (character >> 18));
    out += char(0x80 | ((character >> 12) & 0x3F));
    out += char(0x80 | ((character >> 6) & 0x3F));
    out += char(0x80 | (character & 0x3F));
  }
  return out;
}

char32_t Cp866ToUnicode(uint8_t byte, bool screen_glyphs) {
  if (byte >= 0x80) return kCp866Upper[byte - 0x80];
  if (screen_glyphs && byte < 0x20) return kScreenControlGlyphs[byte];
  if (screen_glyphs && byte == 0x7F) return kScreenGlyph7F;
  return byte;
}

std::string Cp866ToUtf8(std::string_view text, bool screen_glyphs) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char ch : text) out += EncodeUtf8(Cp866ToUnicode(uint8_t(ch), screen_glyphs));
  return out;
}

std::string Utf8ToCp866(std::string_view text, char replacement) {
  return FromUtf8(text, replacement, Cp866ByteOf);
}

char32_t Cp1251ToUnicode(uint8_t byte) { return byte >= 0x80 ? kCp1251Upper[byte - 0x80] : byte; }

std::string Cp1251ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char ch : text) out += EncodeUtf8(Cp1251ToUnicode(uint8_t(ch)));
  return out;
}

std::string Utf8ToCp1251(std::string_view text, char replacement) {
  return FromUtf8(text, replacement, Cp1251ByteOf);
}

std::string FirstCharacterOutsideCp1251(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    char32_t character = DecodeUtf8(text, pos);
    if (character == kInvalid || Cp1251ByteOf(character) < 0) {
      return std::string(text.substr(start, pos - start));
    }
  }
  return {};
}

}  // namespace host
