// SPDX-License-Identifier: MIT
// A drop-down list of the drives of the drive map ("c: [drive_c]", and "z: [/]" for the host's
// root), for choosing one. Drive is the chosen letter, in capitals. OnChange comes when the
// operator chooses another drive and when the program sets another one; setting the drive
// already shown, or one that is not mapped, does nothing.
#pragma once

#include <functional>

#include "platform/vcl/control.h"

class QComboBox;

namespace vcl {

class TDriveComboBox : public TWinControl {
 public:
  // Starts on the drive of the current directory.
  explicit TDriveComboBox(TWinControl* parent);

  char Drive() const { return drive_; }
  void SetDrive(char drive);
  // Lists the drives again (after the drive map changed).
  void Refresh();

  std::function<void()> OnChange;

 private:
  QComboBox* Combo() const;
  bool ColorIsField() const override { return true; }
  void Chosen(int index);

  char drive_ = 0;
  bool filling_ = false;
};

}  // namespace vcl
