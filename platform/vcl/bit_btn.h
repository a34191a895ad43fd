// SPDX-License-Identifier: MIT
// A push button with a picture beside its caption. A Kind other than bkCustom gives the
// standard picture of that kind (a green tick for OK, a green turning arrow for Retry, a red
// cross for Cancel ...) and, until a caption is set, the standard caption. Style bsWin31 draws
// the button as Windows 3.1 did: a black outline with cut corners and a two-pixel bevel.
#pragma once

#include "platform/vcl/buttons.h"

namespace vcl {

enum TBitBtnKind {
  bkCustom,
  bkOK,
  bkCancel,
  bkHelp,
  bkYes,
  bkNo,
  bkClose,
  bkAbort,
  bkRetry,
  bkIgnore,
  bkAll
};
enum TButtonStyle { bsAutoDetect, bsWin31, bsNew };

class TBitBtn : public TButton {
 public:
  explicit TBitBtn(TWinControl* parent);

  TBitBtnKind Kind() const { return kind_; }
  void SetKind(TBitBtnKind kind);
  TButtonStyle Style() const { return style_; }
  void SetStyle(TButtonStyle style);

 private:
  class BitBtnWidget;

  TBitBtnKind kind_ = bkCustom;
  TButtonStyle style_ = bsAutoDetect;
};

}  // namespace vcl
