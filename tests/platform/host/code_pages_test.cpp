// SPDX-License-Identifier: MIT
#include "platform/host/code_pages.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace host;

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += char(b);
  return bytes;
}

TEST(CodePagesTest, EveryByteOfBothPagesRoundTripsThroughUtf8) {
  std::string bytes = AllBytes();
  EXPECT_EQ(Utf8ToCp866(Cp866ToUtf8(bytes)), bytes);
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(bytes)), bytes);
  // Screen glyphs come back as the control bytes they stand for; 0x00 shows as a blank.
  std::string from_screen = Utf8ToCp866(Cp866ToUtf8(bytes, true));
  EXPECT_EQ(from_screen[0], ' ');
  EXPECT_EQ(from_screen.substr(1), bytes.substr(1));
}

TEST(CodePagesTest, UpperHalvesAreDistinctNonAsciiCharacters) {
  for (bool screen : {false, true}) {
    std::set<char32_t> seen866, seen1251;
    for (int b = 0x80; b < 256; ++b) {
      char32_t c866 = Cp866ToUnicode(uint8_t(b), screen);
      char32_t c1251 = Cp1251ToUnicode(uint8_t(b));
      EXPECT_GE(c866, 0xA0u) << b;
      EXPECT_GE(c1251, 0x80u) << b;
      seen866.insert(c866);
      seen1251.insert(c1251);
    }
    EXPECT_EQ(seen866.size(), 128u);
    EXPECT_EQ(seen1251.size(), 128u);
  }
}

TEST(CodePagesTest, LandmarksSitWhereThePagesPutThem) {
  const std::pair<int, char32_t> cp866[] = {
      {0x80, U'А'}, {0x9F, U'Я'}, {0xA0, U'а'},      {0xAF, U'п'}, {0xB0, U'░'}, {0xB3, U'│'},
      {0xBA, U'║'}, {0xC4, U'─'}, {0xC9, U'╔'},      {0xCD, U'═'}, {0xDB, U'█'}, {0xDF, U'▀'},
      {0xE0, U'р'}, {0xEF, U'я'}, {0xF0, U'Ё'},      {0xF1, U'ё'}, {0xF6, U'Ў'}, {0xF8, U'°'},
      {0xFC, U'№'}, {0xFE, U'■'}, {0xFF, U'\u00A0'}, {0x41, U'A'}, {0x0D, U'\r'}};
  for (auto [byte, character] : cp866) EXPECT_EQ(Cp866ToUnicode(uint8_t(byte)), character) << byte;
  const std::pair<int, char32_t> glyphs[] = {{0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'},
                                             {0x0D, U'♪'}, {0x10, U'►'}, {0x1B, U'←'},
                                             {0x1F, U'▼'}, {0x7F, U'⌂'}, {0x41, U'A'}};
  for (auto [byte, character] : glyphs) EXPECT_EQ(Cp866ToUnicode(uint8_t(byte), true), character);
  const std::pair<int, char32_t> cp1251[] = {
      {0x80, U'Ђ'}, {0x88, U'€'}, {0x98, U'\u0098'}, {0x99, U'™'}, {0xA8, U'Ё'}, {0xB8, U'ё'},
      {0xB9, U'№'}, {0xC0, U'А'}, {0xDF, U'Я'},      {0xE0, U'а'}, {0xFF, U'я'}};
  for (auto [byte, character] : cp1251) EXPECT_EQ(Cp1251ToUnicode(uint8_t(byte)), character);
  EXPECT_EQ(Cp866ToUtf8("\x90\xA0\xA1\xAE\xE2\xA0"), "Работа");
  EXPECT_EQ(Utf8ToCp1251("Сформировать список"),
            "\xD1\xF4\xEE\xF0\xEC\xE8\xF0\xEE\xE2\xE0\xF2\xFC \xF1\xEF\xE8\xF1\xEE\xEA");
}

TEST(CodePagesTest, UnmappedAndMalformedInputBecomesTheReplacement) {
  EXPECT_EQ(Utf8ToCp866("a€b", '#'), "a#b");
  EXPECT_EQ(Utf8ToCp1251("a☺b"), "a?b");
  EXPECT_EQ(Utf8ToCp866("x\xC3(y\xE2\x82"), "x?(y??");
  EXPECT_EQ(Utf8ToCp1251("\xC0\x80\xED\xA0\x80z"), "?????z");  // overlong NUL, a surrogate
  EXPECT_EQ(EncodeUtf8(U'😀'), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToCp866(EncodeUtf8(U'😀')), "?");
}

TEST(CodePagesTest, FindsTheFirstCharacterCodePage1251Lacks) {
  const std::pair<const char*, const char*> rows[] = {
      {"", ""},
      {"C:\\Записи\\№ 5 €", ""},
      {"C:\\Müller", "ü"},
      {"a€b☺c😀", "☺"},
      {"😀x", "😀"},
      {"x\xC3(y", "\xC3"},       // a malformed sequence: its first byte
      {"\xED\xA0\x80", "\xED"},  // a surrogate
  };
  for (auto [text, first] : rows) EXPECT_EQ(FirstCharacterOutsideCp1251(text), first) << text;
}

}  // namespace
