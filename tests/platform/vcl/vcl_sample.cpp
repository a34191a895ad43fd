// SPDX-License-Identifier: MIT
// A small form with one control of each kind, to look at the layer's drawing (under Xvfb, say).
#include <cstdio>
#include <string>

#include "platform/vcl/application.h"
#include "platform/vcl/bit_btn.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/date_time_picker.h"
#include "platform/vcl/directory_list_box.h"
#include "platform/vcl/drive_combo_box.h"
#include "platform/vcl/group_box.h"
#include "platform/vcl/label.h"
#include "platform/vcl/list_box.h"
#include "platform/vcl/mask_edit.h"
#include "platform/vcl/media_player.h"
#include "platform/vcl/panel.h"
#include "platform/vcl/radio_group.h"
#include "platform/vcl/timer.h"
#include "platform/vcl/track_bar.h"
#include "platform/vcl/up_down.h"
#include "platform/winfs/sys_utils.h"

namespace {

using namespace vcl;

class SampleForm : public TForm {
 public:
  SampleForm() {
    SetCaption("Воспроизведение записей");
    SetBounds(40, 30, 640, 420);
    group.SetBounds(8, 4, 300, 370);
    group.SetCaption("Список файлов");
    group.SetFont(TFont("MS Serif", -13, fsBold, clMaroon));
    header.SetBounds(8, 20, 284, 21);
    header.SetBevelOuter(bvLowered);
    header.SetAlignment(taLeftJustify);
    header.SetCaption("№кан.  Нач.:дата время");
    header.SetFont(TFont("Courier New", -13, fsBold, clNavy));
    list.SetBounds(8, 44, 284, 200);
    list.SetFont(TFont("Courier New", -13, fsBold, clBlack));
    list.SetItemHeight(16);
    list.SetMultiSelect(true);
    for (int i = 1; i <= 8; ++i)
      list.Items().Add(std::to_string(i) + "  15.05.20 09:3" + std::to_string(i) + ":05  1048576");
    list.SetSelected(1, true);
    file_name.SetAutoSize(false);
    file_name.SetBorderStyle(sbsSunken);
    file_name.SetBounds(8, 250, 284, 25);
    file_name.SetCaption("1  15.05.20 09:31:05");
    track.SetBounds(8, 280, 284, 32);
    track.SetMax(50);
    track.SetPosition(12);
    player.SetBounds(100, 318, 190, 30);
    player.SetVisibleButtons({btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btEject});
    start.SetBounds(8, 320, 75, 25);
    start.SetKind(bkRetry);
    start.SetCaption("Start");
    right.SetBounds(316, 4, 310, 370);
    right.SetCaption("Условие выбора записей");
    right.SetFont(TFont("MS Serif", -13, fsBold, clNavy));
    sort.SetBounds(162, 20, 140, 91);
    sort.SetCaption("Сортировка");
    sort.SetFont(TFont("Times New Roman", -12, 0, clBlack));
    for (const char* item : {"Нач.:дата, время", "Оконч:дата,время", "Канал, дата", "Размер"})
      sort.Items().Add(item);
    sort.SetItemIndex(0);
    channel.SetBounds(8, 20, 60, 17);
    channel.SetCaption(" 1");
    channel.SetChecked(true);
    all.SetBounds(76, 20, 77, 25);
    all.SetCaption("Выбрать все");
    all.SetFont(TFont("Arial", -11, 0, clNavy));
    label.SetBounds(8, 130, 0, 0);
    label.SetCaption("Дата");
    date.SetBounds(56, 126, 93, 21);
    time.SetBounds(56, 152, 69, 21);
    time.SetEditMask("!90:00:00;1; ");
    time.SetText("00:00:00");
    time.SetColor(clBtnFace);
    time.SetEnabled(false);
    up_down.SetBounds(128, 150, 21, 26);
    dirs.SetBounds(8, 190, 261, 29);
    dirs.SetColumns(8);
    dirs.SetCaption("Канал");
    for (int i = 1; i <= 8; ++i) dirs.Items().Add(std::to_string(i));
    drives.SetBounds(8, 230, 155, 22);
    folders.SetBounds(8, 258, 261, 93);
    folders.SetItemHeight(16);
    drives.OnChange = [this] { folders.SetDrive(drives.Drive()); };
    folders.OnChange = [this] { drives.SetDrive(folders.Drive()); };
    remember.SetBounds(168, 230, 95, 24);
    remember.SetKind(bkOK);
    remember.SetCaption("Запомнить");
    remember.SetStyle(bsWin31);
    remember.SetFont(TFont("Arial", -11, fsBold, clBlack));
    all.OnClick = [this] { channel.SetChecked(!channel.Checked()); };
  }

 private:
  TGroupBox group{this};
  TPanel header{&group};
  TListBox list{&group};
  TStaticText file_name{&group};
  TTrackBar track{&group};
  TMediaPlayer player{&group};
  TBitBtn start{&group};
  TGroupBox right{this};
  TRadioGroup sort{&right};
  TCheckBox channel{&right};
  TButton all{&right};
  TLabel label{&right};
  TDateTimePicker date{&right};
  TMaskEdit time{&right};
  TUpDown up_down{&right};
  TRadioGroup dirs{&right};
  TDriveComboBox drives{&right};
  TDirectoryListBox folders{&right};
  TBitBtn remember{&right};
};

}  // namespace

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  std::string error;
  auto file_system = winfs::WindowsFileSystem::FromEnvironment(error);
  if (!file_system) {
    std::fprintf(stderr, "vcl_sample: PC_DRIVES: %s\n", error.c_str());
    return 1;
  }
  winfs::ScopedSelection selection(*file_system);
  application.CreateForm<SampleForm>();
  application.Run();
  return 0;
}
