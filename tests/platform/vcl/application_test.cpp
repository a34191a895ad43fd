// SPDX-License-Identifier: MIT
#include "platform/vcl/application.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "platform/vcl/buttons.h"
#include "platform/vcl/date_time_picker.h"
#include "platform/vcl/group_box.h"
#include "platform/vcl/list_box.h"
#include "platform/vcl/mask_edit.h"
#include "platform/vcl/media_player.h"
#include "platform/vcl/radio_group.h"
#include "platform/vcl/strings.h"
#include "platform/vcl/up_down.h"
#include "platform/winfs/in_out_error.h"
#include "tests/platform/vcl/vcl_fixture.h"

namespace {

using vcl::Application;

class ApplicationTest : public vcl_test::FormTest {};

TEST_F(ApplicationTest, ExceptionEscapingAHandlerGoesToTheErrorBoxAndTheProgramGoesOn) {
  vcl_test::MessageBoxRecorder recorder;
  vcl::TButton button(&form);
  int clicks = 0;
  button.OnClick = [&clicks] {
    if (++clicks == 1) throw std::runtime_error("File not found");
  };
  QTest::mouseClick(button.Widget(), Qt::LeftButton);
  QTest::mouseClick(button.Widget(), Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text, "File not found.");
  EXPECT_EQ(recorder.boxes[0].caption, Application().Title());
  EXPECT_EQ(recorder.boxes[0].flags, vcl::MB_OK | vcl::MB_ICONSTOP);
}

// The errors of the layer itself come before a Russian window in Russian; a failed input/output
// operation is named by its number whatever text the file services gave it.
TEST_F(ApplicationTest, ErrorBoxesOfTheLayerSpeakRussian) {
  struct Row {
    const char* what;
    std::function<void()> fail;
    const char* text;
  };
  vcl::TStringList sorted;
  sorted.SetSorted(true);
  vcl::TListBox list(&form);
  vcl::TMediaPlayer player(&form);
  player.SetFileName("C:\\nowhere\\missing.wav");
  const Row rows[] = {
      {"a disk write error", [] { throw winfs::EInOutError(winfs::kErrorDiskWrite); },
       "Ошибка записи на диск."},
      {"a path not found", [] { throw winfs::EInOutError(winfs::kErrorPathNotFound); },
       "Путь не найден."},
      {"an error without a text of its own", [] { throw winfs::EInOutError(999); },
       "Ошибка ввода-вывода 999."},
      {"a list index", [&list] { list.Selected(3); }, "Индекс списка вне допустимых пределов (3)."},
      {"a sorted list", [&sorted] { sorted.Insert(0, "x"); },
       "Операция недопустима для упорядоченного списка строк."},
      {"a media file that cannot be opened", [&player] { player.Open(); },
       "Не удаётся найти указанный файл. Проверьте путь и имя файла."},
      {"an exception of no known kind", [] { throw 42; }, "Возникло исключение неизвестного вида."},
  };
  for (const Row& row : rows) {
    vcl_test::MessageBoxRecorder recorder;
    vcl::TButton button(&form);
    button.OnClick = row.fail;
    QTest::mouseClick(button.Widget(), Qt::LeftButton);
    ASSERT_EQ(recorder.boxes.size(), 1u) << row.what;
    EXPECT_EQ(recorder.boxes[0].text, row.text) << row.what;
  }
}

TEST_F(ApplicationTest, MessageBoxIsAnsweredByTheHandler) {
  vcl_test::MessageBoxRecorder recorder(vcl::IDNO);
  EXPECT_EQ(Application().MessageBox("Для поиска не выбрано ни одного канала.", "Ошибка условия",
                                     vcl::MB_OK | vcl::MB_ICONERROR),
            vcl::IDNO);
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].caption, "Ошибка условия");
  EXPECT_EQ(recorder.boxes[0].text, "Для поиска не выбрано ни одного канала.");
  EXPECT_EQ(recorder.boxes[0].flags & vcl::kMessageBoxIconMask, vcl::MB_ICONERROR);
}

TEST_F(ApplicationTest, FormSizeIsTheOuterRectangle) {
  form.SetBounds(79, 102, 781, 554);
  EXPECT_EQ(form.ClientWidth(), 773);
  EXPECT_EQ(form.ClientHeight(), 527);
  EXPECT_EQ(form.Widget()->width(), 773);
  EXPECT_EQ(form.Widget()->height(), 527);
  vcl::TButton button(&form);
  button.SetBounds(1, 2, 75, 25);
  form.Widget()->resize(900, 700);  // enlarged by the operator
  EXPECT_EQ(button.Widget()->geometry(), QRect(1, 2, 75, 25));
}

TEST_F(ApplicationTest, OnCloseDecidesWhetherTheWindowCloses) {
  vcl::TCloseAction answer = vcl::caNone;
  int closes = 0;
  form.OnClose = [&](vcl::TCloseAction& action) {
    ++closes;
    action = answer;
  };
  form.Close();
  EXPECT_TRUE(form.Widget()->isVisible());
  answer = vcl::caFree;
  form.Close();
  EXPECT_FALSE(form.Widget()->isVisible());
  EXPECT_EQ(closes, 2);
}

TEST_F(ApplicationTest, TabOrderRunsThroughContainersInTheirOrder) {
  vcl::TGroupBox left(&form);
  vcl::TButton a(&left);
  vcl::TButton b(&left);
  vcl::TGroupBox right(&form);
  vcl::TButton c(&right);
  vcl::TButton d(&right);
  right.SetTabOrder(0);
  b.SetTabOrder(0);
  d.SetTabOrder(0);
  EXPECT_EQ(right.TabOrder(), 0);
  EXPECT_EQ(left.TabOrder(), 1);
  EXPECT_EQ(a.TabOrder(), 1);
  std::vector<vcl::TButton*> seen;
  d.SetFocus();
  for (int i = 0; i < 4; ++i) {
    for (vcl::TButton* button : {&a, &b, &c, &d})
      if (button->Focused()) seen.push_back(button);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(seen, (std::vector<vcl::TButton*>{&d, &c, &b, &a}));
}

TEST_F(ApplicationTest, TabStopsOnceAtEachControlWhateverItIsMadeOf) {
  vcl::TGroupBox group(&form);
  vcl::TDateTimePicker picker(&group);
  vcl::TMaskEdit edit(&group);
  edit.SetEditMask("!90:00:00;1; ");
  vcl::TUpDown up_down(&group);
  vcl::TRadioGroup radio(&form);
  for (const char* item : {"1", "2", "3"}) radio.Items().Add(item);
  vcl::TButton last(&form);
  const std::vector<vcl::TWinControl*> order{&picker, &edit, &up_down, &radio, &last, &picker};
  picker.SetFocus();
  for (vcl::TWinControl* expected : order) {
    EXPECT_TRUE(expected->Focused()) << "at tab order " << expected->TabOrder();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
}

// A form that builds a control in its constructor and reads it in OnCreate, as a program's
// main form does.
class MainForm : public vcl::TForm {
 public:
  MainForm() {
    button.SetCaption("Start");
    OnCreate = [this] { caption_at_create = button.Caption(); };
  }
  vcl::TButton button{this};
  std::string caption_at_create;
};

TEST(ApplicationRunTest, CreateFormRunsOnCreateAndClosingTheMainFormEndsRun) {
  MainForm& main_form = Application().CreateForm<MainForm>();
  EXPECT_EQ(main_form.caption_at_create, "Start");
  EXPECT_EQ(Application().MainForm(), &main_form);
  QTimer::singleShot(0, [&main_form] {
    EXPECT_TRUE(main_form.Widget()->isVisible());
    main_form.Close();
  });
  Application().Run();
  EXPECT_TRUE(Application().Terminated());
  EXPECT_FALSE(main_form.Widget()->isVisible());
}

// A service manager's SIGTERM, a terminal's SIGINT and a lost session's SIGHUP each end the
// program the regular way: the main form closes as if the operator had closed it.
TEST(ApplicationRunTest, HostSignalClosesTheMainFormThroughOnCloseAndEndsRun) {
  vcl::TForm* main_form = Application().MainForm();
  if (!main_form) main_form = &Application().CreateForm<MainForm>();
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    int closes = 0;
    main_form->OnClose = [&closes](vcl::TCloseAction& action) {
      ++closes;
      action = vcl::caFree;
    };
    QTimer::singleShot(0, [signal_number] { ::raise(signal_number); });
    Application().Run();
    EXPECT_EQ(closes, 1) << signal_number;
    EXPECT_TRUE(Application().Terminated()) << signal_number;
    EXPECT_FALSE(main_form->Widget()->isVisible()) << signal_number;
    struct sigaction now {};
    ::sigaction(signal_number, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "outside Run the signal is the host's again";
  }
  main_form->OnClose = nullptr;
}

}  // namespace
