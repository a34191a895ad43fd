// SPDX-License-Identifier: MIT
#include "platform/vcl/drive_combo_box.h"

#include <QComboBox>
#include <QStyle>

#include "platform/host/ascii.h"
#include "platform/vcl/private/dispatch.h"
#include "platform/vcl/private/windows_paths.h"

namespace vcl {
namespace {

// Windows lists drives in small letters with the volume's name: "c: [drive_c]".
QString DriveText(char drive) {
  const char letter = host::AsciiLower(drive);
  return QString("%1: [%2]").arg(QChar(letter)).arg(QString::fromStdString(DriveLabel(drive)));
}

}  // namespace

TDriveComboBox::TDriveComboBox(TWinControl* parent)
    : TWinControl(parent, new QComboBox(ParentWidget(parent)), true) {
  QComboBox* combo = Combo();
  combo->setEditable(false);
  combo->setFocusPolicy(Qt::StrongFocus);
  const std::string current = CurrentDirectory();
  drive_ = current.empty() ? 0 : host::AsciiUpper(current.front());
  Refresh();
  QObject::connect(combo, &QComboBox::activated, combo, [this](int index) { Chosen(index); });
}

QComboBox* TDriveComboBox::Combo() const { return static_cast<QComboBox*>(Widget()); }

void TDriveComboBox::Refresh() {
  QComboBox* combo = Combo();
  filling_ = true;
  combo->clear();
  const QIcon icon = combo->style()->standardIcon(QStyle::SP_DriveHDIcon);
  for (char drive : MappedDrives()) combo->addItem(icon, DriveText(drive), QChar(drive));
  combo->setCurrentIndex(combo->findData(QChar(drive_)));
  filling_ = false;
}

void TDriveComboBox::SetDrive(char drive) {
  drive = host::AsciiUpper(drive);
  if (drive == drive_) return;
  const int index = Combo()->findData(QChar(drive));
  if (index < 0) return;
  drive_ = drive;
  Combo()->setCurrentIndex(index);
  detail::Fire(OnChange);
}

void TDriveComboBox::Chosen(int index) {
  if (filling_ || index < 0) return;
  const char drive = Combo()->itemData(index).toChar().toLatin1();
  if (drive == drive_) return;
  drive_ = drive;
  detail::Fire(OnChange);
}

}  // namespace vcl
