// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <chrono>

#include "platform/vcl/bit_btn.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/date_time_picker.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/group_box.h"
#include "platform/vcl/label.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/sys_utils.h"
#include "tests/platform/vcl/vcl_fixture.h"

namespace {

using namespace std::chrono_literals;

class ControlsTest : public vcl_test::FormTest {};

TEST_F(ControlsTest, FontsAreDrawnWithMetricCompatibleFacesAtTheirPixelHeight) {
  const struct {
    const char* windows_face;
    int height;
    const char* face;
    int pixels;
  } rows[] = {{"Courier New", -13, "Liberation Mono", 13},
              {"Arial", -11, "Liberation Sans", 11},
              {"Times New Roman", -12, "Liberation Serif", 12},
              {"MS Sans Serif", -16, "Liberation Sans", 16},
              {"MS Serif", -13, "Liberation Serif", 13}};
  vcl::TLabel label(&form);
  for (const auto& row : rows) {
    label.SetFont(vcl::TFont(row.windows_face, row.height, vcl::fsBold, vcl::clNavy));
    const QFontInfo info(label.Widget()->font());
    EXPECT_EQ(info.family().toStdString(), row.face) << row.windows_face;
    EXPECT_EQ(info.pixelSize(), row.pixels) << row.windows_face;
    EXPECT_TRUE(info.bold());
  }
  EXPECT_EQ(vcl::TFont().SetSize(8).Height(), -11);
}

TEST_F(ControlsTest, ChildrenFollowTheParentsFontUntilTheyHaveTheirOwn) {
  vcl::TGroupBox group(&form);
  vcl::TCheckBox inherits(&group);
  vcl::TCheckBox own(&group);
  own.SetFont(vcl::TFont("Arial", -11, 0, vcl::clNavy));
  group.SetFont(vcl::TFont("MS Serif", -13, vcl::fsBold, vcl::clMaroon));
  EXPECT_EQ(inherits.Font(), group.Font());
  EXPECT_EQ(QFontInfo(inherits.Widget()->font()).family().toStdString(), "Liberation Serif");
  EXPECT_EQ(inherits.Widget()->palette().color(QPalette::WindowText), QColor(0x80, 0, 0));
  EXPECT_EQ(QFontInfo(own.Widget()->font()).family().toStdString(), "Liberation Sans");
  EXPECT_EQ(own.Widget()->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
  own.SetParentFont(true);
  EXPECT_EQ(QFontInfo(own.Widget()->font()).family().toStdString(), "Liberation Serif");
}

TEST_F(ControlsTest, ColoursResolveToTheClassicScheme) {
  EXPECT_EQ(vcl::ColorToRgb(vcl::clBtnFace), 0xD4D0C8u);
  EXPECT_EQ(vcl::ColorToRgb(vcl::clWindow), 0xFFFFFFu);
  EXPECT_EQ(vcl::ColorToRgb(vcl::clNavy), 0x000080u);
  EXPECT_EQ(vcl::ColorToRgb(vcl::clMaroon), 0x800000u);
  vcl::TPanel panel(&form);
  EXPECT_EQ(panel.Color(), vcl::clBtnFace);
  vcl::TLabel label(&panel);
  panel.SetColor(vcl::clWhite);
  EXPECT_EQ(label.Color(), vcl::clWhite);
}

TEST_F(ControlsTest, CheckBoxReportsEveryChangeOfItsState) {
  vcl::TCheckBox box(&form);
  box.SetCaption(" 1");
  box.SetBounds(4, 16, 34, 17);
  int clicks = 0;
  box.OnClick = [&clicks] { ++clicks; };
  QTest::mouseClick(box.Widget(), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_TRUE(box.Checked());
  box.SetChecked(true);
  box.SetChecked(false);
  EXPECT_EQ(clicks, 2);
}

TEST_F(ControlsTest, FixedSizeStaticTextKeepsItsBoundsAndLabelsSizeThemselves) {
  vcl::TStaticText text(&form);
  text.SetAutoSize(false);
  text.SetBorderStyle(vcl::sbsSunken);
  text.SetBounds(2, 2, 457, 25);
  text.SetCaption("1  15.05.20 09:30:05  15.05.20 09:41:18  1048576");
  EXPECT_EQ(text.Widget()->geometry(), QRect(2, 2, 457, 25));
  EXPECT_EQ(static_cast<QLabel*>(text.Widget())->frameShadow(), QFrame::Sunken);
  vcl::TLabel label(&form);
  label.SetCaption("Дата");
  const int short_width = label.Width();
  label.SetCaption("Дата и время");
  EXPECT_GT(label.Width(), short_width);
  EXPECT_GT(label.Height(), 0);
}

TEST_F(ControlsTest, BitBtnKindGivesTheStandardCaptionUnlessOneIsSet) {
  vcl::TBitBtn retry(&form);
  retry.SetKind(vcl::bkRetry);
  EXPECT_EQ(retry.Caption(), "&Retry");
  vcl::TBitBtn ok(&form);
  ok.SetCaption("Запомнить");
  ok.SetKind(vcl::bkOK);
  ok.SetStyle(vcl::bsWin31);
  EXPECT_EQ(ok.Caption(), "Запомнить");
  int clicks = 0;
  ok.OnClick = [&clicks] { ++clicks; };
  ok.SetBounds(168, 32, 95, 24);
  QTest::mouseClick(ok.Widget(), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ControlsTest, DatePickerShowsTheShortDateFormatAndReportsOnlyTheOperator) {
  vcl::TDateTimePicker picker(&form);
  int changes = 0;
  picker.OnChange = [&changes] { ++changes; };
  picker.SetDate(2020y / 5 / 15);
  EXPECT_EQ(picker.Date(), 2020y / 5 / 15);
  EXPECT_EQ(picker.Widget()->findChild<QLineEdit*>()->text().toStdString(), "15.05.2020");
  picker.SetDate(2020y / 2 / 30);  // no such day
  EXPECT_EQ(picker.Date(), 2020y / 5 / 15);
  EXPECT_EQ(changes, 0);
  picker.SetFocus();
  QTest::keyClick(picker.Widget(), Qt::Key_Up);  // steps the day, where the caret is
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(picker.Date(), 2020y / 5 / 16);
  EXPECT_EQ(vcl::FormatShortDate(2021y / 1 / 2), "02.01.2021");
  EXPECT_TRUE(vcl::Today().ok());
}

}  // namespace
