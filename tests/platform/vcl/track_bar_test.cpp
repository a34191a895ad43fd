// SPDX-License-Identifier: MIT
#include "platform/vcl/track_bar.h"

#include <gtest/gtest.h>

#include <QSlider>
#include <QTest>

#include "tests/platform/vcl/vcl_fixture.h"

namespace {

class TrackBarTest : public vcl_test::FormTest {
 protected:
  TrackBarTest() {
    bar.SetBounds(1, 30, 458, 32);
    bar.SetMax(50);
    bar.OnChange = [this] { ++changes; };
    bar.SetFocus();
  }

  vcl::TTrackBar bar{&form};
  int changes = 0;
};

TEST_F(TrackBarTest, ProgramSettingADifferentPositionRaisesOnChangeTheSameOneNothing) {
  const struct {
    int set;
    int position;
    int changes;
  } rows[] = {{0, 0, 0}, {10, 10, 1}, {10, 10, 1}, {50, 50, 2}, {70, 50, 2}, {-3, 0, 3}};
  for (const auto& row : rows) {
    bar.SetPosition(row.set);
    EXPECT_EQ(bar.Position(), row.position) << row.set;
    EXPECT_EQ(changes, row.changes) << row.set;
  }
}

TEST_F(TrackBarTest, OperatorMovesRaiseOnChange) {
  QTest::keyClick(bar.Widget(), Qt::Key_Right);
  EXPECT_EQ(bar.Position(), 1);
  QTest::keyClick(bar.Widget(), Qt::Key_PageUp);
  EXPECT_EQ(bar.Position(), 1 + bar.PageSize());
  QTest::keyClick(bar.Widget(), Qt::Key_End);
  EXPECT_EQ(bar.Position(), 50);
  EXPECT_EQ(changes, 3);
  QTest::keyClick(bar.Widget(), Qt::Key_Right);  // at Max: no move, no event
  EXPECT_EQ(changes, 3);
  bar.SetPosition(0);
  changes = 0;
  QTest::mouseClick(bar.Widget(), Qt::LeftButton, {}, QPoint(400, 10));  // on the channel
  EXPECT_EQ(bar.Position(), bar.PageSize());
  EXPECT_EQ(changes, 1);
}

TEST_F(TrackBarTest, TicksAtEveryStepBelow) {
  bar.SetFrequency(1);
  auto* slider = static_cast<QSlider*>(bar.Widget());
  EXPECT_EQ(slider->tickPosition(), QSlider::TicksBelow);
  EXPECT_EQ(slider->tickInterval(), 1);
  bar.SetTickStyle(vcl::tsNone);
  EXPECT_EQ(slider->tickPosition(), QSlider::NoTicks);
}

}  // namespace
