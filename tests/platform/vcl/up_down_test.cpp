// SPDX-License-Identifier: MIT
#include "platform/vcl/up_down.h"

#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "platform/vcl/mask_edit.h"
#include "tests/platform/vcl/vcl_fixture.h"

namespace {

class UpDownTest : public vcl_test::FormTest {
 protected:
  UpDownTest() {
    up_down.SetBounds(128, 35, 21, 26);
    up_down.OnClick = [this](vcl::TUDBtnType button) { presses.push_back(button); };
  }

  void PressUp() { QTest::mouseClick(up_down.Widget(), Qt::LeftButton, {}, QPoint(10, 5)); }
  void PressDown() { QTest::mouseClick(up_down.Widget(), Qt::LeftButton, {}, QPoint(10, 20)); }

  vcl::TUpDown up_down{&form};
  std::vector<vcl::TUDBtnType> presses;
};

TEST_F(UpDownTest, APressIsPassedOnOnlyWhenItMovesThePosition) {
  PressDown();  // at Min 0: stays, says nothing
  EXPECT_TRUE(presses.empty());
  EXPECT_EQ(up_down.Position(), 0);
  PressUp();
  EXPECT_EQ(up_down.Position(), 1);
  PressDown();
  EXPECT_EQ(up_down.Position(), 0);
  EXPECT_EQ(presses,
            (std::vector<vcl::TUDBtnType>{vcl::TUDBtnType::btNext, vcl::TUDBtnType::btPrev}));
}

TEST_F(UpDownTest, StopsAtMaxWithoutWrapAndGoesRoundWithIt) {
  up_down.SetPosition(100);
  PressUp();
  EXPECT_EQ(up_down.Position(), 100);
  EXPECT_TRUE(presses.empty());
  up_down.SetWrap(true);
  PressUp();
  EXPECT_EQ(up_down.Position(), 0);
  PressDown();
  EXPECT_EQ(up_down.Position(), 100);
  EXPECT_EQ(presses.size(), 2u);
}

TEST_F(UpDownTest, IncrementAndLimitsShapeTheSteps) {
  up_down.SetMin(-5);
  up_down.SetMax(5);
  up_down.SetIncrement(3);
  up_down.SetPosition(9);
  EXPECT_EQ(up_down.Position(), 5);
  PressDown();
  PressDown();
  PressDown();  // 5, 2, -1, then -4
  PressDown();  // -4 -> -5: as far as it goes
  EXPECT_EQ(up_down.Position(), -5);
  EXPECT_EQ(presses.size(), 4u);
}

TEST_F(UpDownTest, DisabledItDoesNothing) {
  up_down.SetEnabled(false);
  PressUp();
  EXPECT_EQ(up_down.Position(), 0);
  EXPECT_TRUE(presses.empty());
}

TEST_F(UpDownTest, ClickingLeavesTheFocusAndCaretInTheEdit) {
  vcl::TMaskEdit edit(&form);
  edit.SetEditMask("!90:00:00;1; ");
  edit.SetText("12:34:56");
  edit.SetFocus();
  edit.SetSelStart(4);
  int caret_at_press = -1;
  up_down.OnClick = [&](vcl::TUDBtnType) { caret_at_press = edit.SelStart(); };
  PressUp();
  EXPECT_TRUE(edit.Focused());
  EXPECT_EQ(caret_at_press, 4);
}

}  // namespace
