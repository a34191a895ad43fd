// SPDX-License-Identifier: MIT
// The directory tree of one drive as Windows draws it: the drive's root, each directory on the
// way down to the shown one (open folders, indented a step per level), then the shown
// directory's subdirectories (closed folders), sorted by name, hidden ones left out. A double
// click or Enter on a line shows that directory.
//
// Directory is the shown directory's full path ("C:\REC\1"); Drive its first character.
// Setting Directory to one that does not exist raises EInOutError (platform/winfs) and leaves
// the list where it was; the current directory is the same afterwards as before, either way.
// Setting Drive to another drive shows that drive's current directory. OnChange comes whenever
// the shown directory changes, by the operator or by the program.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/control.h"

class QListWidget;

namespace vcl {

class TDirectoryListBox : public TWinControl {
 public:
  // Starts on the current directory.
  explicit TDirectoryListBox(TWinControl* parent);
  ~TDirectoryListBox() override;

  const std::string& Directory() const { return directory_; }
  void SetDirectory(const std::string& directory);
  char Drive() const { return directory_.empty() ? '\0' : directory_.front(); }
  void SetDrive(char drive);
  // Pixels per line; 0 lets the font decide.
  int ItemHeight() const { return item_height_; }
  void SetItemHeight(int height);
  // Reads the shown directory again (after directories were made or removed).
  void Update();

  std::function<void()> OnChange;

 private:
  class TreeWidget;
  class LineDelegate;
  struct Line {
    std::string path;  // full Windows path of the directory
    std::string name;  // as shown
    int level;
    bool open;
  };

  QListWidget* List() const;
  bool ColorIsField() const override { return true; }
  void Fill();
  void Activate(int row);

  std::string directory_;
  std::vector<Line> lines_;
  int item_height_ = 0;
};

}  // namespace vcl
