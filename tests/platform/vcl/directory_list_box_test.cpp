// SPDX-License-Identifier: MIT
#include "platform/vcl/directory_list_box.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/vcl/drive_combo_box.h"
#include "platform/winfs/sys_utils.h"
#include "tests/platform/vcl/vcl_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Drive C: with 1, 2, REC\1 and REC\Sub, a hidden .cache and a file; drive D: with DATA.
class DirectoryTest : public vcl_test::FormTest {
 protected:
  static bool MakeTree(const fs::path& root) {
    for (const char* dir : {"c/1", "c/2", "c/REC/1", "c/REC/Sub", "c/.cache", "d/DATA"})
      fs::create_directories(root / dir);
    std::ofstream(root / "c/file.txt") << "x";
    return true;
  }

  static host::DriveMap Map(const fs::path& root) {
    host::DriveMap map;
    map.Map('C', (root / "c").string());
    map.Map('D', (root / "d").string());
    return map;
  }
  std::vector<std::string> Shown() const {
    auto* widget = static_cast<QListWidget*>(list.Widget());
    std::vector<std::string> lines;
    for (int i = 0; i < widget->count(); ++i)
      lines.push_back(widget->item(i)->text().toStdString());
    return lines;
  }
  void DoubleClickLine(const std::string& name) {
    auto* widget = static_cast<QListWidget*>(list.Widget());
    for (int i = 0; i < widget->count(); ++i) {
      if (widget->item(i)->text().toStdString() != name) continue;
      const QPoint at = widget->visualItemRect(widget->item(i)).center();
      QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, at);
      return;
    }
    ADD_FAILURE() << "no line " << name;
  }

  test_support::TempFolder folder;
  fs::path root{folder.Path()};
  bool made = MakeTree(root);
  winfs::WindowsFileSystem file_system{Map(root), (root / "c").string()};
  winfs::ScopedSelection selection{file_system};
  vcl::TDirectoryListBox list{&form};
  int changes = 0;
};

TEST_F(DirectoryTest, StartsOnTheCurrentDirectoryWithItsVisibleSubdirectories) {
  EXPECT_EQ(list.Directory(), "C:\\");
  EXPECT_EQ(list.Drive(), 'C');
  EXPECT_EQ(Shown(), (std::vector<std::string>{"c:\\", "1", "2", "REC"}));
}

TEST_F(DirectoryTest, ShowsThePathDownAndTheRealCaseOfTheNames) {
  list.OnChange = [this] { ++changes; };
  list.SetDirectory("c:\\rec\\sub");
  EXPECT_EQ(list.Directory(), "C:\\REC\\Sub");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"c:\\", "REC", "Sub"}));
  list.SetDirectory("C:\\REC");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"c:\\", "REC", "1", "Sub"}));
  list.SetDirectory("C:\\REC\\");  // the same directory: no change
  EXPECT_EQ(changes, 2);
}

TEST_F(DirectoryTest, MissingDirectoryRaisesAndTheListAndCurrentDirectoryStay) {
  list.SetDirectory("C:\\REC");
  list.OnChange = [this] { ++changes; };
  const std::string current = winfs::GetCurrentDir();
  const struct {
    const char* directory;
    int error_code;
  } rows[] = {{"C:\\NOPE", 2}, {"C:\\NOPE\\1", 3}, {"C:\\file.txt", 267}, {"Q:\\", 3}};
  for (const auto& row : rows) {
    try {
      list.SetDirectory(row.directory);
      ADD_FAILURE() << row.directory << " was accepted";
    } catch (const winfs::EInOutError& error) {
      EXPECT_EQ(error.ErrorCode, row.error_code) << row.directory;
    }
    EXPECT_EQ(list.Directory(), "C:\\REC");
    EXPECT_EQ(winfs::GetCurrentDir(), current);
  }
  EXPECT_EQ(changes, 0);
}

TEST_F(DirectoryTest, DriveMovesToThatDrivesCurrentDirectory) {
  list.OnChange = [this] { ++changes; };
  winfs::SetCurrentDir("D:\\DATA");
  winfs::SetCurrentDir("C:\\");
  list.SetDrive('d');
  EXPECT_EQ(list.Directory(), "D:\\DATA");
  list.SetDrive('D');
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(winfs::GetCurrentDir(), "C:\\");
}

TEST_F(DirectoryTest, DoubleClickOpensALineAndAVanishedOneGoesToTheErrorBox) {
  vcl_test::MessageBoxRecorder recorder;
  DoubleClickLine("REC");
  EXPECT_EQ(list.Directory(), "C:\\REC");
  fs::remove_all(root / "c/REC/Sub");
  DoubleClickLine("Sub");
  EXPECT_EQ(list.Directory(), "C:\\REC");
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text.back(), '.');
  DoubleClickLine("c:\\");
  EXPECT_EQ(list.Directory(), "C:\\");
}

TEST_F(DirectoryTest, DriveBoxListsTheMapAndFollowsTheListWithoutEndlessEcho) {
  vcl::TDriveComboBox drives(&form);
  auto* combo = static_cast<QComboBox*>(drives.Widget());
  std::vector<std::string> items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"c: [c]", "d: [d]", "z: [/]"}));
  EXPECT_EQ(drives.Drive(), 'C');
  int drive_changes = 0;
  // As a form links the two: each follows the other through its change event.
  drives.OnChange = [&] {
    ++drive_changes;
    list.SetDrive(drives.Drive());
  };
  list.OnChange = [&] {
    ++changes;
    drives.SetDrive(list.Drive());
  };
  list.SetDirectory("D:\\DATA");
  EXPECT_EQ(drives.Drive(), 'D');
  EXPECT_EQ(combo->currentText().toStdString(), "d: [d]");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(drive_changes, 1);
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Up);  // the operator picks c:
  EXPECT_EQ(drives.Drive(), 'C');
  EXPECT_EQ(list.Directory(), "C:\\");
  EXPECT_EQ(drive_changes, 2);
  drives.SetDrive('c');
  drives.SetDrive('Q');  // not mapped
  EXPECT_EQ(drive_changes, 2);
}

}  // namespace
