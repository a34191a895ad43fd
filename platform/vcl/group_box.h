// SPDX-License-Identifier: MIT
// A framed group with its caption in the top edge; its font is the caption's and, for children
// that keep ParentFont, theirs. Children's Left and Top count from the group's outer corner.
#pragma once

#include "platform/vcl/control.h"

namespace vcl {

class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TWinControl* parent);

 private:
  void ApplyCaption() override;
};

}  // namespace vcl
