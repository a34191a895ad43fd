// SPDX-License-Identifier: MIT
// A top-level window. Left, Top, Width and Height are the outer rectangle, frame and caption
// bar included, as on Windows; the client area is smaller by the frame of the border style
// (Windows' classic metrics: a 19-pixel caption, a 4-pixel sizing frame, a 3-pixel fixed one).
// Controls keep their positions when the window is resized.
#pragma once

#include <functional>

#include "platform/vcl/control.h"

class QCloseEvent;

namespace vcl {

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };

class TForm : public TWinControl {
 public:
  TForm();
  ~TForm() override;

  int ClientWidth() const;
  int ClientHeight() const;
  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle style);

  // Runs OnCreate, once; TApplication::CreateForm calls it when the derived form has been built.
  void DoCreate();
  // Asks the window to close: OnClose decides (caNone keeps it open). Closing the main form
  // ends the application's message loop.
  void Close();

  std::function<void()> OnCreate;
  std::function<void(TCloseAction& action)> OnClose;

 private:
  friend class TWinControl;
  class FormWidget;

  void ApplyCaption() override;
  void ApplyBounds() override;
  void RebuildTabChain();
  void HandleClose(QCloseEvent* event);
  int FrameWidth() const;
  int CaptionHeight() const;

  TFormBorderStyle border_style_ = bsSizeable;
  bool created_ = false;
};

}  // namespace vcl
