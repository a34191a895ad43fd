// SPDX-License-Identifier: MIT
#include "platform/vcl/list_box.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <vector>

#include "tests/platform/vcl/vcl_fixture.h"

namespace {

class ListBoxTest : public vcl_test::FormTest {
 protected:
  ListBoxTest() {
    list.SetBounds(4, 4, 200, 120);
    list.SetItemHeight(16);
    for (int i = 0; i < 6; ++i) list.Items().Add("line " + std::to_string(i));
    list.OnClick = [this] { events.push_back("click"); };
    list.OnDblClick = [this] { events.push_back("dblclick"); };
    list.SetFocus();
  }

  QWidget* Viewport() const { return static_cast<QListWidget*>(list.Widget())->viewport(); }
  QPoint Row(int row) const {
    return static_cast<QListWidget*>(list.Widget())
        ->visualItemRect(static_cast<QListWidget*>(list.Widget())->item(row))
        .center();
  }
  void Click(int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(Viewport(), Qt::LeftButton, modifiers, Row(row));
  }
  // What the window system delivers for a double click: a click, then the second press
  // as a double click, then its release.
  void DoubleClick(int row) {
    Click(row);
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, Row(row));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, Row(row));
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(list.Widget(), key, modifiers);
  }
  std::vector<bool> Selection() const {
    std::vector<bool> selected;
    for (int i = 0; i < list.Items().Count(); ++i) selected.push_back(list.Selected(i));
    return selected;
  }

  vcl::TListBox list{&form};
  std::vector<std::string> events;
};

TEST_F(ListBoxTest, EveryClickOnTheListIsReported) {
  Click(2);
  Click(2);
  EXPECT_EQ(list.ItemIndex(), 2);
  EXPECT_EQ(events, (std::vector<std::string>{"click", "click"}));
}

TEST_F(ListBoxTest, DoubleClickComesAfterTheClickOfItsFirstHalfAndAlone) {
  DoubleClick(3);
  EXPECT_EQ(events, (std::vector<std::string>{"click", "dblclick"}));
  EXPECT_EQ(list.ItemIndex(), 3);
}

TEST_F(ListBoxTest, RightButtonNeitherSelectsNorClicks) {
  Click(1);
  QTest::mouseClick(Viewport(), Qt::RightButton, {}, Row(4));
  EXPECT_EQ(list.ItemIndex(), 1);
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(ListBoxTest, KeyboardSelectionChangesAreReportedAsClicks) {
  Click(0);
  events.clear();
  const struct {
    Qt::Key key;
    int index;
  } rows[] = {{Qt::Key_Down, 1}, {Qt::Key_End, 5}, {Qt::Key_Up, 4}, {Qt::Key_Home, 0}};
  for (const auto& row : rows) {
    Key(row.key);
    EXPECT_EQ(list.ItemIndex(), row.index);
  }
  EXPECT_EQ(events.size(), 4u);
  Key(Qt::Key_Up);  // already on the first line: nothing changes, nothing is reported
  EXPECT_EQ(events.size(), 4u);
}

TEST_F(ListBoxTest, ChangesByTheProgramAreNotReported) {
  list.SetItemIndex(2);
  EXPECT_EQ(list.ItemIndex(), 2);
  list.SetItemIndex(-1);
  EXPECT_EQ(list.ItemIndex(), -1);
  list.SetSelected(4, true);
  list.Items().Delete(0);
  list.Items().Add("more");
  EXPECT_TRUE(events.empty());
}

TEST_F(ListBoxTest, MultiSelectTakesControlAndShiftClicksAndTheKeyboard) {
  list.SetMultiSelect(true);
  Click(1);
  Click(3, Qt::ControlModifier);
  EXPECT_EQ(Selection(), (std::vector<bool>{false, true, false, true, false, false}));
  Click(4, Qt::ShiftModifier);
  EXPECT_EQ(Selection(), (std::vector<bool>{false, false, false, true, true, false}));
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Selection(), (std::vector<bool>{false, false, false, true, true, true}));
  EXPECT_EQ(list.SelCount(), 3);
  EXPECT_EQ(list.ItemIndex(), 5);
  EXPECT_EQ(events.size(), 4u);
  list.SetSelected(0, true);
  list.SetSelected(4, false);
  EXPECT_EQ(Selection(), (std::vector<bool>{true, false, false, true, false, true}));
  EXPECT_THROW(list.Selected(6), vcl::EStringListError);
  EXPECT_THROW(list.SetSelected(-1, true), vcl::EStringListError);
}

TEST_F(ListBoxTest, AssignReplacesTheLinesWithACopy) {
  vcl::TStringList catalogue;
  catalogue.Add("1  15.05.20 09:30:05");
  catalogue.Add("2  16.05.20 10:00:00");
  list.Items().Assign(catalogue);
  catalogue.Clear();
  EXPECT_EQ(list.Items().Lines(),
            (std::vector<std::string>{"1  15.05.20 09:30:05", "2  16.05.20 10:00:00"}));
}

TEST_F(ListBoxTest, LinesAreItemHeightPixelsHighAndKeepTheirTextUnshortened) {
  auto* widget = static_cast<QListWidget*>(list.Widget());
  const std::string long_line = std::string(80, 'x') + "C:\\1\\K5F93005.1";
  list.Items().Put(0, long_line);
  EXPECT_EQ(widget->visualItemRect(widget->item(1)).height(), 16);
  EXPECT_EQ(
      widget->visualItemRect(widget->item(2)).top() - widget->visualItemRect(widget->item(1)).top(),
      16);
  EXPECT_EQ(list.Items().Get(0), long_line);
  EXPECT_FALSE(widget->horizontalScrollBar()->isVisible());
}

}  // namespace
