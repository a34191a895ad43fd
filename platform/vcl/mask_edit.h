// SPDX-License-Identifier: MIT
// A one-line edit, optionally with an edit mask (edit_mask.h). With a mask the text always has
// the mask's length: typing overwrites the position under the caret and the caret jumps over
// literals; Backspace and Delete blank a position instead of closing up the text; Escape gives
// back the text the edit had when the operator moved the focus to it (the window coming back
// after a message box is no such move). When the operator moves the focus to
// another control of the window after changing the text while a required position is blank,
// the edit reports invalid input in the error box (as an EDBEditError escaping an event would
// be; the text is Russian as the rest of the window), takes the focus back with the caret on the
// first blank required position, and the click that took the focus away does nothing. Texts are
// UTF-8.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/vcl/control.h"
#include "platform/vcl/edit_mask.h"

namespace vcl {

class EDBEditError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TMaskEdit : public TWinControl {
 public:
  explicit TMaskEdit(TWinControl* parent);
  ~TMaskEdit() override;

  const std::string& EditMask() const { return mask_text_; }
  void SetEditMask(const std::string& mask);
  // The text as the program reads it (blanks as spaces; literals if the mask saves them).
  std::string Text() const;
  // Placed into the mask (EditMask::Format); clears Modified.
  void SetText(const std::string& text);
  // The text as shown, literals and blank characters included.
  std::string EditText() const;
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int length);

  // Caret position counted from 0 before the first character; SelLength the selected count.
  int SelStart() const;
  void SetSelStart(int position);
  int SelLength() const;
  void SetSelLength(int length);

  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  // True when no required position is blank (always true without a mask).
  bool IsValid() const;
  // Raises EDBEditError when a required position is blank.
  void ValidateEdit() const;

  // Any change of the text, by the operator or by the program.
  std::function<void()> OnChange;

 private:
  class EditWidget;
  class ClickSwallower;

  bool ColorIsField() const override { return true; }
  bool HandleKey(int key, bool control, const std::u32string& typed);
  void TypeCharacter(char32_t c);
  void EraseBack();
  void EraseForward();
  void BlankSelection();
  void Paste();
  void PutEditText(const std::u32string& text, int caret);
  std::u32string Current() const;
  void EnteredFocus();
  void LeftFocus(bool to_another_control);
  void ReportInvalid();

  std::string mask_text_;
  vcl::EditMask mask_;
  int max_length_ = 0;
  bool modified_ = false;
  std::u32string text_at_entry_;
  bool refocusing_ = false;
  QPointer<ClickSwallower> swallower_;
};

}  // namespace vcl
