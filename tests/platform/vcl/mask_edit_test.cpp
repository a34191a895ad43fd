// SPDX-License-Identifier: MIT
#include "platform/vcl/mask_edit.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/vcl/buttons.h"
#include "tests/platform/vcl/vcl_fixture.h"

namespace {

class MaskEditTest : public vcl_test::FormTest {
 protected:
  MaskEditTest() {
    edit.SetBounds(4, 4, 69, 21);
    edit.SetEditMask("!90:00:00;1; ");
    edit.SetMaxLength(8);
    other.SetBounds(100, 4, 80, 25);
    other.OnClick = [this] { ++other_clicks; };
    edit.SetFocus();
  }

  void Type(const char* keys) { QTest::keyClicks(edit.Widget(), keys); }
  void Key(Qt::Key key) { QTest::keyClick(edit.Widget(), key); }
  int Caret() const { return static_cast<QLineEdit*>(edit.Widget())->cursorPosition(); }

  vcl::TMaskEdit edit{&form};
  vcl::TButton other{&form};
  int other_clicks = 0;
};

TEST_F(MaskEditTest, EmptyEditShowsBlanksAndFixedSeparators) {
  EXPECT_EQ(edit.Text(), "  :  :  ");
  EXPECT_EQ(edit.EditText(), "  :  :  ");
  edit.SetText("00:00:00");
  EXPECT_EQ(edit.Text(), "00:00:00");
  EXPECT_FALSE(edit.Modified());
}

TEST_F(MaskEditTest, TypingOverwritesAndTheCaretJumpsOverSeparators) {
  edit.SetText("00:00:00");
  edit.SetSelStart(0);
  Type("12");
  EXPECT_EQ(edit.Text(), "12:00:00");
  EXPECT_EQ(Caret(), 3);
  Type("x5");  // a letter is refused where a digit belongs
  EXPECT_EQ(edit.Text(), "12:50:00");
  EXPECT_EQ(Caret(), 4);
  edit.SetSelStart(5);
  Type(":3");  // the separator itself only moves past it
  EXPECT_EQ(edit.Text(), "12:50:30");
  EXPECT_EQ(Caret(), 7);
  Type("456");
  EXPECT_EQ(edit.Text(), "12:50:34");
  EXPECT_EQ(Caret(), 8);
  EXPECT_TRUE(edit.Modified());
}

TEST_F(MaskEditTest, BackspaceAndDeleteBlankWithoutClosingUp) {
  edit.SetText("12:34:56");
  edit.SetSelStart(3);
  Key(Qt::Key_Backspace);  // over the separator, onto the second hour digit
  EXPECT_EQ(edit.Text(), "1 :34:56");
  EXPECT_EQ(Caret(), 1);
  edit.SetSelStart(6);
  Key(Qt::Key_Delete);
  EXPECT_EQ(edit.Text(), "1 :34: 6");
  EXPECT_EQ(Caret(), 6);
  edit.SetSelStart(1);
  edit.SetSelLength(4);
  Key(Qt::Key_Backspace);
  EXPECT_EQ(edit.Text(), "1 :  : 6");
}

TEST_F(MaskEditTest, EscapeGivesBackTheTextItHadWhenFocused) {
  edit.SetText("08:30:00");
  edit.SetSelStart(0);
  Type("23");
  EXPECT_EQ(edit.Text(), "23:30:00");
  Key(Qt::Key_Escape);
  EXPECT_EQ(edit.Text(), "08:30:00");
  EXPECT_FALSE(edit.Modified());
}

TEST_F(MaskEditTest, LeavingAChangedEditWithAMissingDigitReportsAndKeepsTheFocus) {
  vcl_test::MessageBoxRecorder recorder;
  edit.SetText("00:00:00");
  edit.SetSelStart(3);
  Key(Qt::Key_Delete);
  ASSERT_EQ(edit.Text(), "00: 0:00");
  QTest::mouseClick(other.Widget(), Qt::LeftButton);
  Settle();
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text,
            "Недопустимое значение. Нажмите Esc, чтобы отменить изменения.");
  EXPECT_EQ(recorder.boxes[0].flags, vcl::MB_OK | vcl::MB_ICONSTOP);
  EXPECT_TRUE(edit.Focused());
  EXPECT_EQ(Caret(), 3);
  EXPECT_EQ(other_clicks, 0);  // the click that tried to leave did not happen
  QTest::mouseClick(other.Widget(), Qt::LeftButton);  // the next one is an ordinary click again
  Settle();
  EXPECT_EQ(recorder.boxes.size(), 2u);
  Type("5");
  QTest::mouseClick(other.Widget(), Qt::LeftButton);
  Settle();
  EXPECT_EQ(recorder.boxes.size(), 2u);
  EXPECT_EQ(other_clicks, 1);
  EXPECT_TRUE(other.Focused());
}

TEST_F(MaskEditTest, TheRealErrorBoxTakesTheMouseWhileTheFormDoesNot) {
  vcl::Application().SetMessageBoxHandler(nullptr);
  bool answered = false;
  QTimer answer;  // clicks the box's button as the operator would
  QObject::connect(&answer, &QTimer::timeout, [&answered] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    if (auto* button = box->findChild<QPushButton*>()) {
      QTest::mouseClick(button, Qt::LeftButton);
      answered = true;
    }
  });
  answer.start(20);
  QTimer::singleShot(3000, [] {  // a box that takes no click must not hold the test up
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  edit.SetText("00:00:00");
  edit.SetSelStart(1);
  Key(Qt::Key_Delete);
  QTest::mouseClick(other.Widget(), Qt::LeftButton);
  Settle();
  QTest::qWait(100);  // the form is active again once the box has gone
  vcl_test::MessageBoxRecorder restore_failing_handler;
  EXPECT_TRUE(answered);
  EXPECT_TRUE(edit.Focused());
  EXPECT_EQ(other_clicks, 0);
}

// The operator who has read the box wants the field back as it was: the focus that comes back to
// the edit with the window, once the box has gone, is no new entry into the field.
TEST_F(MaskEditTest, EscapeAfterTheRealErrorBoxGivesBackTheTextFromBeforeTheChange) {
  vcl::Application().SetMessageBoxHandler(nullptr);
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      if (auto* button = box->findChild<QPushButton*>()) QTest::mouseClick(button, Qt::LeftButton);
    }
  });
  answer.start(20);
  QTimer::singleShot(3000, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  edit.SetText("08:30:00");
  edit.SetSelStart(3);
  Key(Qt::Key_Delete);
  ASSERT_EQ(edit.Text(), "08: 0:00");
  QTest::mouseClick(other.Widget(), Qt::LeftButton);
  Settle();
  QTest::qWait(100);
  vcl_test::MessageBoxRecorder restore_failing_handler;
  ASSERT_TRUE(edit.Focused());
  Key(Qt::Key_Escape);
  EXPECT_EQ(edit.Text(), "08:30:00");
  EXPECT_FALSE(edit.Modified());
}

TEST_F(MaskEditTest, LeavingIsFreeWhenNothingChangedOrOnlyTheOptionalDigitIsBlank) {
  vcl_test::MessageBoxRecorder recorder;
  edit.SetText("  :  :  ");  // missing digits, but set by the program
  QTest::keyClick(edit.Widget(), Qt::Key_Tab);
  Settle();
  EXPECT_TRUE(other.Focused());
  edit.SetFocus();
  edit.SetText("10:00:00");
  edit.SetSelStart(0);
  Key(Qt::Key_Delete);  // " 0:00:00": the first hour digit is optional
  QTest::keyClick(edit.Widget(), Qt::Key_Tab);
  Settle();
  EXPECT_TRUE(recorder.boxes.empty());
  EXPECT_TRUE(other.Focused());
  EXPECT_EQ(edit.Text(), " 0:00:00");
}

TEST_F(MaskEditTest, ValidateEditRaisesForAMissingRequiredDigit) {
  edit.SetText("12:34:56");
  EXPECT_NO_THROW(edit.ValidateEdit());
  edit.SetText("12:3");
  EXPECT_FALSE(edit.IsValid());
  EXPECT_THROW(edit.ValidateEdit(), vcl::EDBEditError);
}

TEST_F(MaskEditTest, WithoutAMaskItIsAPlainEditUpToMaxLength) {
  edit.SetEditMask("");
  edit.SetMaxLength(5);
  edit.SetText("");
  Type("abcdefg");
  EXPECT_EQ(edit.Text(), "abcde");
  EXPECT_TRUE(edit.IsValid());
}

}  // namespace
