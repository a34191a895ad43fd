// SPDX-License-Identifier: MIT
#include "platform/vcl/control.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

#include "platform/vcl/form.h"
#include "platform/vcl/private/qt_graphics.h"

namespace vcl {

TControl::TControl(TWinControl* parent, QWidget* widget) : parent_(parent), widget_(widget) {
  if (parent_) {
    parent_->controls_.push_back(this);
    widget_->show();
  }
}

TControl::~TControl() {
  if (parent_) {
    auto& siblings = parent_->controls_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  delete widget_.data();
}

QWidget* TControl::Widget() const { return widget_.data(); }

QWidget* TControl::ParentWidget(TWinControl* parent) { return parent ? parent->Widget() : nullptr; }

TForm* TControl::ParentForm() const {
  const TControl* control = this;
  while (control->parent_) control = control->parent_;
  return dynamic_cast<TForm*>(const_cast<TControl*>(control));
}

void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  ApplyBounds();
}

void TControl::ApplyBounds() { widget_->setGeometry(left_, top_, width_, height_); }

void TControl::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  ApplyCaption();
  AutoSizeIfWanted();
}

void TControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  widget_->setEnabled(enabled);
}

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  widget_->setVisible(visible);
}

TFont TControl::Font() const {
  if (parent_font_ && parent_) return parent_->Font();
  return font_;
}

void TControl::SetFont(const TFont& font) {
  font_ = font;
  parent_font_ = false;
  ApplyFont();
  ApplyPalette();
  AutoSizeIfWanted();
}

void TControl::SetParentFont(bool parent_font) {
  if (parent_font == parent_font_) return;
  if (!parent_font) font_ = Font();
  parent_font_ = parent_font;
  ApplyFont();
  ApplyPalette();
  AutoSizeIfWanted();
}

TColor TControl::Color() const {
  if (parent_color_ && parent_) return parent_->Color();
  return color_;
}

void TControl::SetColor(TColor color) {
  color_ = color;
  parent_color_ = false;
  ApplyPalette();
}

void TControl::SetParentColor(bool parent_color) {
  if (!parent_color) color_ = Color();
  parent_color_ = parent_color;
  ApplyPalette();
}

void TControl::ApplyFont() { widget_->setFont(parent_font_ ? QFont() : ToQFont(font_)); }

// A palette without resolved roles inherits everything; only what the control owns is set, so
// a child that keeps ParentFont or ParentColor follows its parent.
QPalette TControl::OwnPalette() const {
  QPalette palette;
  if (!parent_font_) {
    const QColor text = ToQColor(font_.Color());
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
      palette.setColor(group, QPalette::WindowText, text);
      palette.setColor(group, QPalette::Text, text);
      palette.setColor(group, QPalette::ButtonText, text);
    }
  }
  if (!parent_color_) {
    const QColor back = ToQColor(color_);
    const auto role = ColorIsField() ? QPalette::Base : QPalette::Window;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      palette.setColor(group, role, back);
  }
  return palette;
}

void TControl::ApplyPalette() {
  if (!parent_color_ && !ColorIsField()) widget_->setAutoFillBackground(true);
  widget_->setPalette(OwnPalette());
}

intptr_t TControl::Perform(unsigned message, uintptr_t wparam, intptr_t lparam) {
  QEvent::Type type;
  Qt::MouseButton button = Qt::NoButton;
  switch (message) {
    case WM_MOUSEMOVE:
      type = QEvent::MouseMove;
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      type = QEvent::MouseButtonPress;
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      type = QEvent::MouseButtonRelease;
      break;
    case WM_LBUTTONDBLCLK:
      type = QEvent::MouseButtonDblClick;
      break;
    default:
      return 0;
  }
  if (message != WM_MOUSEMOVE)
    button = message >= WM_RBUTTONDOWN ? Qt::RightButton : Qt::LeftButton;
  Qt::MouseButtons held;
  if (wparam & MK_LBUTTON) held |= Qt::LeftButton;
  if (wparam & MK_RBUTTON) held |= Qt::RightButton;
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) held |= button;
  if (type == QEvent::MouseButtonRelease) held &= ~Qt::MouseButtons(button);
  Qt::KeyboardModifiers modifiers;
  if (wparam & MK_SHIFT) modifiers |= Qt::ShiftModifier;
  if (wparam & MK_CONTROL) modifiers |= Qt::ControlModifier;
  const QPoint point(static_cast<int16_t>(lparam & 0xFFFF),
                     static_cast<int16_t>((lparam >> 16) & 0xFFFF));
  QWidget* target = widget_->childAt(point);
  if (!target) target = widget_;
  const QPointF local = target->mapFrom(widget_.data(), point);
  QMouseEvent event(type, local, target->mapToGlobal(local), button, held, modifiers);
  QApplication::sendEvent(target, &event);
  return 0;
}

void TControl::Repaint() { widget_->repaint(); }

void TControl::Invalidate() { widget_->update(); }

TWinControl::TWinControl(TWinControl* parent, QWidget* widget, bool tab_stop)
    : TControl(parent, widget), tab_stop_(tab_stop) {
  if (parent) {
    parent->tab_list_.push_back(this);
    parent->TabListChanged();
  }
}

TWinControl::~TWinControl() {
  for (TControl* child : controls_) child->parent_ = nullptr;
  controls_.clear();
  if (TWinControl* parent = Parent()) {
    auto& list = parent->tab_list_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  const auto& list = Parent()->tab_list_;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int tab_order) {
  TWinControl* parent = Parent();
  if (!parent) return;
  auto& list = parent->tab_list_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  tab_order = std::clamp(tab_order, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + tab_order, this);
  parent->TabListChanged();
}

void TWinControl::SetTabStop(bool tab_stop) {
  tab_stop_ = tab_stop;
  ApplyTabStop();
}

void TWinControl::ApplyTabStop() {
  for (QWidget* widget : FocusWidgets()) {
    widget->setFocusPolicy(tab_stop_ ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

std::vector<QWidget*> TWinControl::FocusWidgets() const {
  if (Widget()->focusPolicy() == Qt::NoFocus) return {};
  return {Widget()};
}

bool TWinControl::Focused() const {
  for (QWidget* widget : FocusWidgets())
    if (widget->hasFocus()) return true;
  return false;
}

void TWinControl::SetFocus() {
  const auto widgets = FocusWidgets();
  if (!widgets.empty()) widgets.front()->setFocus(Qt::OtherFocusReason);
}

void TWinControl::CollectFocusChain(std::vector<QWidget*>& chain) const {
  for (QWidget* widget : FocusWidgets()) chain.push_back(widget);
  for (const TWinControl* child : tab_list_) child->CollectFocusChain(chain);
}

void TWinControl::TabListChanged() {
  if (TForm* form = ParentForm()) form->RebuildTabChain();
}

}  // namespace vcl
