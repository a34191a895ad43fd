// SPDX-License-Identifier: MIT
// A list of text lines. With MultiSelect several lines can be selected at once (with
// ExtendedSelect, the default, by Shift and Ctrl as in Windows). OnClick comes for every click
// of the left button on the list (also the first click of a double click) and for every
// change of the selection by the keyboard; OnDblClick for a double click, after the OnClick of
// its first click and with no OnClick of its own. Changes the program makes raise neither.
// Lines are never shortened with an ellipsis and the list has no horizontal scroll bar.
#pragma once

#include <functional>
#include <string>

#include "platform/vcl/control.h"
#include "platform/vcl/strings.h"

class QListWidget;

namespace vcl {

class TListBox : public TWinControl {
 public:
  explicit TListBox(TWinControl* parent);
  ~TListBox() override;

  TStrings& Items() { return items_; }
  const TStrings& Items() const { return items_; }
  void Clear() { items_.Clear(); }

  // The selected line of a single-select list, -1 when none; the line with the focus
  // rectangle of a multi-select one. Setting it on a multi-select list moves only the focus.
  int ItemIndex() const;
  void SetItemIndex(int index);
  // Index 0..Count-1; any other raises EStringListError.
  bool Selected(int index) const;
  void SetSelected(int index, bool selected);
  int SelCount() const;

  bool MultiSelect() const { return multi_select_; }
  void SetMultiSelect(bool multi_select);
  bool ExtendedSelect() const { return extended_select_; }
  void SetExtendedSelect(bool extended_select);
  // Pixels per line; 0 lets the font decide.
  int ItemHeight() const { return item_height_; }
  void SetItemHeight(int height);
  int TopIndex() const;
  void SetTopIndex(int index);

  std::function<void()> OnClick;
  std::function<void()> OnDblClick;

 private:
  class ListWidget;
  class LineDelegate;
  class Lines : public TStrings {
   public:
    explicit Lines(TListBox& box) : box_(box) {}
    int Count() const override;
    std::string Get(int index) const override;
    void Put(int index, const std::string& text) override;
    void Insert(int index, const std::string& text) override;
    void Delete(int index) override;
    void Clear() override;
    void Assign(const TStrings& source) override;

   private:
    TListBox& box_;
  };

  QListWidget* List() const;
  bool ColorIsField() const override { return true; }
  void ApplySelectionMode();

  Lines items_{*this};
  bool multi_select_ = false;
  bool extended_select_ = true;
  int item_height_ = 0;
};

}  // namespace vcl
