// SPDX-License-Identifier: MIT
// The base of every control: a thin object over one Qt widget, with Windows' pixel geometry
// (Left and Top within the parent's client area), caption, font, colour, enabled and visible
// state. Texts are UTF-8.
//
// Ownership: a control is an ordinary C++ object (a form's member, say) and owns its widget;
// it is created with its parent and must be destroyed before it. Members declared after their
// parent meet this by themselves, since members are destroyed in reverse order.
#pragma once

#include <QPalette>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/graphics.h"

class QWidget;

namespace vcl {

class TWinControl;
class TForm;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// The Windows mouse messages a program can send a control (Perform) to act as the operator
// would; lparam holds the point in the control's client area, MakeLParam(x, y).
inline constexpr unsigned WM_MOUSEMOVE = 0x0200;
inline constexpr unsigned WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned WM_LBUTTONUP = 0x0202;
inline constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
inline constexpr unsigned WM_RBUTTONDOWN = 0x0204;
inline constexpr unsigned WM_RBUTTONUP = 0x0205;
inline constexpr uintptr_t MK_LBUTTON = 0x0001;
inline constexpr uintptr_t MK_RBUTTON = 0x0002;
inline constexpr uintptr_t MK_SHIFT = 0x0004;
inline constexpr uintptr_t MK_CONTROL = 0x0008;

constexpr intptr_t MakeLParam(int low, int high) {
  return static_cast<intptr_t>((static_cast<uint32_t>(high & 0xFFFF) << 16) |
                               static_cast<uint32_t>(low & 0xFFFF));
}

class TControl {
 public:
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;
  virtual ~TControl();

  TWinControl* Parent() const { return parent_; }
  // The form the control sits on (itself for a form), or nullptr.
  TForm* ParentForm() const;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
  virtual void SetBounds(int left, int top, int width, int height);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }

  // The font in effect: the control's own, or its parent's while ParentFont is on.
  TFont Font() const;
  // Setting a font turns ParentFont off; turning it on drops the control's own font.
  void SetFont(const TFont& font);
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool parent_font);

  // The background colour; while ParentColor is on, the parent's.
  TColor Color() const;
  void SetColor(TColor color);
  bool ParentColor() const { return parent_color_; }
  void SetParentColor(bool parent_color);

  // Delivers a mouse message as if the operator had used the mouse there; other messages are
  // not handled. Returns 0.
  intptr_t Perform(unsigned message, uintptr_t wparam, intptr_t lparam);

  // Draws the control at once, before the call returns (a label changed ahead of a long job).
  void Repaint();
  void Invalidate();

  // The widget, for the layer's own parts and for tests that drive it with mouse and keys.
  QWidget* Widget() const;

 protected:
  // `widget` is created by the derived control as a child of ParentWidget(parent).
  TControl(TWinControl* parent, QWidget* widget);
  static QWidget* ParentWidget(TWinControl* parent);

  virtual void ApplyCaption() {}
  // Fonts and colours reach the widget and, through Qt's inheritance, the children that keep
  // ParentFont and ParentColor: the font as the widget's font and text colours, the colour as
  // its background, or as the field colour of edits and lists (ColorIsField).
  virtual void ApplyFont();
  virtual void ApplyPalette();
  QPalette OwnPalette() const;
  virtual bool ColorIsField() const { return false; }
  // The control's size when it sizes itself (labels); called after caption or font changes.
  virtual void AutoSizeIfWanted() {}
  // Applies the geometry to the widget; a form adds its frame.
  virtual void ApplyBounds();

 private:
  friend class TWinControl;

  TWinControl* parent_;
  QPointer<QWidget> widget_;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::string caption_;
  bool enabled_ = true;
  bool visible_ = true;
  bool parent_font_ = true;
  TFont font_;
  bool parent_color_ = true;
  TColor color_ = clBtnFace;
};

// A control that can hold others and take the keyboard focus. TabOrder counts among the
// siblings of one parent, from 0; focus goes through a form's controls container by container,
// each container's children in their TabOrder.
class TWinControl : public TControl {
 public:
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(index); }

  int TabOrder() const;
  // Moves the control to that place among its siblings (clamped), shifting the others.
  void SetTabOrder(int tab_order);
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool tab_stop);

  bool Focused() const;
  void SetFocus();

 protected:
  TWinControl(TWinControl* parent, QWidget* widget, bool tab_stop);

  // The widgets that take part in the tab chain, in order (a radio group's buttons, say).
  virtual std::vector<QWidget*> FocusWidgets() const;
  virtual void ApplyTabStop();
  // Tells the form that the tab chain must be built again.
  void TabListChanged();

 private:
  friend class TControl;
  friend class TForm;
  void CollectFocusChain(std::vector<QWidget*>& chain) const;

  std::vector<TControl*> controls_;
  std::vector<TWinControl*> tab_list_;
  bool tab_stop_;
};

}  // namespace vcl
