// SPDX-License-Identifier: MIT
// A group box of radio buttons, one per line of Items, laid out in Columns (filled column by
// column) below the caption. ItemIndex is the checked button, -1 when none is. OnClick comes
// whenever another button becomes the checked one: by a click, by the arrow keys, or by the
// program setting ItemIndex to a different item (as Windows' VCL radio group does); never for
// a click on the button already checked, nor for setting -1.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/control.h"
#include "platform/vcl/strings.h"

class QButtonGroup;
class QRadioButton;

namespace vcl {

class TRadioGroup : public TWinControl {
 public:
  explicit TRadioGroup(TWinControl* parent);
  ~TRadioGroup() override;

  TStrings& Items() { return items_; }
  const TStrings& Items() const { return items_; }
  int Columns() const { return columns_; }
  void SetColumns(int columns);
  int ItemIndex() const { return item_index_; }
  // Values below -1 give -1, values past the last item the last item.
  void SetItemIndex(int index);

  void SetBounds(int left, int top, int width, int height) override;

  std::function<void()> OnClick;

 private:
  class Lines : public TStrings {
   public:
    explicit Lines(TRadioGroup& group) : group_(group) {}
    int Count() const override { return static_cast<int>(group_.lines_.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& text) override;
    void Insert(int index, const std::string& text) override;
    void Delete(int index) override;
    void Clear() override;
    void Assign(const TStrings& source) override;

   private:
    TRadioGroup& group_;
  };

  void ApplyCaption() override;
  void ApplyFont() override;
  void ApplyTabStop() override {}
  std::vector<QWidget*> FocusWidgets() const override;
  void RebuildButtons();
  void ArrangeButtons();
  void ButtonToggled(int id, bool checked);

  std::vector<std::string> lines_;
  Lines items_{*this};
  std::vector<QRadioButton*> buttons_;
  QButtonGroup* group_;
  int columns_ = 1;
  int item_index_ = -1;
  bool updating_ = false;
};

}  // namespace vcl
