// SPDX-License-Identifier: MIT
#include "platform/vcl/edit_mask.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

namespace {

using vcl::EditMask;

constexpr const char* kTimeMask = "!90:00:00;1; ";

std::u32string U32(const char* utf8) {
  const auto ucs4 = QString::fromUtf8(utf8).toUcs4();
  return std::u32string(ucs4.begin(), ucs4.end());
}

TEST(EditMaskTest, TimeMaskHasEightPositionsWithFixedSeparators) {
  const EditMask mask(kTimeMask);
  ASSERT_EQ(mask.Length(), 8);
  EXPECT_EQ(mask.EmptyText(), U"  :  :  ");
  EXPECT_TRUE(mask.SavesLiterals());
  EXPECT_TRUE(mask.LeadingBlanks());
  EXPECT_EQ(mask.Blank(), U' ');
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(mask.IsLiteral(i), i == 2 || i == 5) << i;
    EXPECT_EQ(mask.IsRequired(i), i != 0 && i != 2 && i != 5) << i;
  }
  EXPECT_EQ(mask.Accept(0, U'7'), U'7');
  EXPECT_EQ(mask.Accept(1, U'x'), 0U);
  EXPECT_EQ(mask.Accept(2, U':'), 0U);
}

TEST(EditMaskTest, FormatPlacesProgramTexts) {
  const EditMask mask(kTimeMask);
  const struct {
    const char* text;
    const char* edit_text;
  } rows[] = {
      {"00:00:00", "00:00:00"}, {"", "  :  :  "},         {" 9:00:00", " 9:00:00"},
      {"9:00:00", " 9:00:00"},  {"12:3:4", "12: 3: 4"},   {"123456", "12:34:56"},
      {"1:2", " 1: 2:  "},      {"ab:cd:ef", "  :  :  "}, {"12-34-56", "12:34:56"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(mask.Format(U32(row.text)), U32(row.edit_text)) << '"' << row.text << '"';
}

TEST(EditMaskTest, MissingRequiredPositions) {
  const EditMask mask(kTimeMask);
  EXPECT_EQ(mask.FirstMissing(U" 9:00:00"), -1);
  EXPECT_EQ(mask.FirstMissing(U"  :00:00"), 1);
  EXPECT_EQ(mask.FirstMissing(U"12:3 :00"), 4);
  EXPECT_EQ(mask.FirstMissing(mask.EmptyText()), 1);
}

TEST(EditMaskTest, EditablePositionsSkipLiterals) {
  const EditMask mask(kTimeMask);
  EXPECT_EQ(mask.NextEditable(2), 3);
  EXPECT_EQ(mask.NextEditable(5), 6);
  EXPECT_EQ(mask.NextEditable(8), 8);
  EXPECT_EQ(mask.PreviousEditable(3), 1);
  EXPECT_EQ(mask.PreviousEditable(0), -1);
  EXPECT_EQ(mask.PreviousEditable(8), 7);
}

TEST(EditMaskTest, OtherMaskCharacters) {
  const EditMask letters(">LL<ll<>c;0;_");
  EXPECT_EQ(letters.Accept(0, U'a'), U'A');
  EXPECT_EQ(letters.Accept(1, U'ж'), U'Ж');
  EXPECT_EQ(letters.Accept(2, U'B'), U'b');
  EXPECT_EQ(letters.Accept(4, U'Q'), U'Q');
  EXPECT_EQ(letters.Accept(0, U'1'), 0U);
  EXPECT_FALSE(letters.SavesLiterals());

  const EditMask date("00/00/0000;0;_");  // '/' is the date separator, '.' here
  EXPECT_EQ(date.EmptyText(), U"__.__.____");
  EXPECT_EQ(date.TextOf(U"15.0_.2020"), U"150 2020");
  EXPECT_EQ(EditMask("00/00;1;_").TextOf(U"1_.2_"), U"1 .2 ");

  const EditMask escaped("\\0#a;1;*");
  EXPECT_TRUE(escaped.IsLiteral(0));
  EXPECT_EQ(escaped.EmptyText(), U"0**");
  EXPECT_EQ(escaped.Accept(1, U'-'), U'-');
  EXPECT_EQ(escaped.Accept(2, U'z'), U'z');
  EXPECT_EQ(escaped.Accept(2, U'!'), 0U);
}

}  // namespace
