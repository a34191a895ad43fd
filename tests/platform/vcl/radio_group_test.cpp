// SPDX-License-Identifier: MIT
#include "platform/vcl/radio_group.h"

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTest>

#include "tests/platform/vcl/vcl_fixture.h"

namespace {

class RadioGroupTest : public vcl_test::FormTest {
 protected:
  RadioGroupTest() {
    group.SetBounds(4, 2, 261, 60);
    group.SetCaption("Канал");
    for (int i = 1; i <= 8; ++i) group.Items().Add(std::to_string(i));
    group.OnClick = [this] { ++clicks; };
  }

  std::vector<QRadioButton*> Buttons() const {
    auto buttons = group.Widget()->findChildren<QRadioButton*>();
    std::sort(buttons.begin(), buttons.end(), [](QRadioButton* a, QRadioButton* b) {
      return a->text().toInt() < b->text().toInt();
    });
    return {buttons.begin(), buttons.end()};
  }
  void ClickItem(int index) {
    QRadioButton* button = Buttons()[index];
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }

  vcl::TRadioGroup group{&form};
  int clicks = 0;
};

TEST_F(RadioGroupTest, StartsWithNothingChosen) {
  EXPECT_EQ(group.ItemIndex(), -1);
  for (QRadioButton* button : Buttons()) EXPECT_FALSE(button->isChecked());
}

TEST_F(RadioGroupTest, ClickChoosesAndReportsOnlyAChange) {
  ClickItem(2);
  EXPECT_EQ(group.ItemIndex(), 2);
  EXPECT_EQ(clicks, 1);
  ClickItem(2);
  EXPECT_EQ(clicks, 1);
  ClickItem(7);
  EXPECT_EQ(group.ItemIndex(), 7);
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(Buttons()[2]->isChecked());
}

TEST_F(RadioGroupTest, ProgramSetsAnItemOrNone) {
  group.SetItemIndex(3);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(Buttons()[3]->isChecked());
  group.SetItemIndex(-1);
  EXPECT_EQ(group.ItemIndex(), -1);
  for (QRadioButton* button : Buttons()) EXPECT_FALSE(button->isChecked());
  EXPECT_EQ(clicks, 1);
  group.SetItemIndex(-7);
  EXPECT_EQ(group.ItemIndex(), -1);
  group.SetItemIndex(99);
  EXPECT_EQ(group.ItemIndex(), 7);
  ClickItem(0);  // choosing again after none works as at the start
  EXPECT_EQ(group.ItemIndex(), 0);
}

TEST_F(RadioGroupTest, ColumnsAreFilledOneAfterAnother) {
  group.SetColumns(8);
  auto buttons = Buttons();
  for (size_t i = 1; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i]->y(), buttons[0]->y());
    EXPECT_GT(buttons[i]->x(), buttons[i - 1]->x());
  }
  group.SetColumns(2);  // four rows: 1..4 in the first column, 5..8 in the second
  buttons = Buttons();
  EXPECT_EQ(buttons[4]->y(), buttons[0]->y());
  EXPECT_GT(buttons[4]->x(), buttons[3]->x());
  EXPECT_GT(buttons[3]->y(), buttons[2]->y());
  EXPECT_LE(buttons[3]->geometry().bottom(), group.Height());
}

TEST_F(RadioGroupTest, ItemsKeepTheChoiceWhileItStillExists) {
  group.SetItemIndex(5);
  group.Items().Put(0, "один");
  EXPECT_EQ(group.ItemIndex(), 5);
  group.Items().Clear();
  EXPECT_EQ(group.ItemIndex(), -1);
  EXPECT_TRUE(Buttons().empty());
}

}  // namespace
