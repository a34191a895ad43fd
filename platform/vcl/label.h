// SPDX-License-Identifier: MIT
// Text on a form: TLabel (a graphic control, never focused) and TStaticText (a windowed one with
// an optional border; a sunken border is Windows' one-pixel half-sunken edge). Both show their
// caption as plain text in one line from the top left, or aligned as asked, and by default
// size themselves to it (AutoSize); turn AutoSize off for a fixed size.
#pragma once

#include "platform/vcl/control.h"

namespace vcl {

class TLabel : public TControl {
 public:
  explicit TLabel(TWinControl* parent);

  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool auto_size);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent);

 private:
  void ApplyCaption() override;
  void AutoSizeIfWanted() override;

  bool auto_size_ = true;
  TAlignment alignment_ = taLeftJustify;
  bool transparent_ = false;
};

enum TStaticBorderStyle { sbsNone, sbsSingle, sbsSunken };

class TStaticText : public TWinControl {
 public:
  explicit TStaticText(TWinControl* parent);

  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool auto_size);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  TStaticBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TStaticBorderStyle style);

 private:
  void ApplyCaption() override;
  void AutoSizeIfWanted() override;

  bool auto_size_ = true;
  TAlignment alignment_ = taLeftJustify;
  TStaticBorderStyle border_style_ = sbsNone;
};

}  // namespace vcl
