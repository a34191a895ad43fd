// SPDX-License-Identifier: MIT
// Push button and check box. A check box raises OnClick whenever Checked changes, by the
// operator or by the program, as Windows' VCL check box does.
#pragma once

#include <functional>

#include "platform/vcl/control.h"

namespace vcl {

class TButton : public TWinControl {
 public:
  explicit TButton(TWinControl* parent);

  // Does what a press of the button does: raises OnClick.
  void Click();

  std::function<void()> OnClick;

 protected:
  TButton(TWinControl* parent, QWidget* widget);

 private:
  void ApplyCaption() override;
};

class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TWinControl* parent);

  bool Checked() const;
  void SetChecked(bool checked);

  std::function<void()> OnClick;

 private:
  void ApplyCaption() override;
};

}  // namespace vcl
