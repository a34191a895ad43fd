// SPDX-License-Identifier: MIT
#include "platform/vcl/up_down.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "platform/vcl/private/dispatch.h"

namespace vcl {
namespace {

// Windows starts repeating a held arrow after the keyboard delay, then steps at about 20 Hz.
constexpr int kRepeatDelayMs = 500;
constexpr int kRepeatPeriodMs = 50;

}  // namespace

class TUpDown::ArrowsWidget : public QWidget {
 public:
  ArrowsWidget(TUpDown& up_down, QWidget* parent) : QWidget(parent), up_down_(up_down) {
    repeat_.setSingleShot(false);
    QObject::connect(&repeat_, &QTimer::timeout, this, [this] {
      repeat_.setInterval(kRepeatPeriodMs);
      up_down_.Press(held_);
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    DrawArrow(painter, UpperHalf(), TUDBtnType::btNext);
    DrawArrow(painter, LowerHalf(), TUDBtnType::btPrev);
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    held_ = event->position().y() < height() / 2.0 ? TUDBtnType::btNext : TUDBtnType::btPrev;
    pressing_ = true;
    update();
    up_down_.Press(held_);
    repeat_.start(kRepeatDelayMs);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    pressing_ = false;
    repeat_.stop();
    update();
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Right) {
      up_down_.Press(TUDBtnType::btNext);
    } else if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Left) {
      up_down_.Press(TUDBtnType::btPrev);
    } else {
      QWidget::keyPressEvent(event);
    }
  }

  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
      pressing_ = false;
      repeat_.stop();
    }
    QWidget::changeEvent(event);
  }

 private:
  QRect UpperHalf() const { return QRect(0, 0, width(), height() / 2); }
  QRect LowerHalf() const { return QRect(0, height() / 2, width(), height() - height() / 2); }

  void DrawArrow(QPainter& painter, const QRect& rect, TUDBtnType button) {
    QStyleOptionButton panel;
    panel.initFrom(this);
    panel.rect = rect;
    const bool down = pressing_ && held_ == button;
    panel.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &panel, &painter, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = rect.adjusted(2, 2, -2, -2).translated(down ? 1 : 0, down ? 1 : 0);
    style()->drawPrimitive(
        button == TUDBtnType::btNext ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
        &arrow, &painter, this);
  }

  TUpDown& up_down_;
  QTimer repeat_;
  TUDBtnType held_ = TUDBtnType::btNext;
  bool pressing_ = false;
};

TUpDown::TUpDown(TWinControl* parent)
    : TWinControl(parent, new ArrowsWidget(*this, ParentWidget(parent)), true) {
  ApplyTabStop();
}

TUpDown::~TUpDown() = default;

void TUpDown::ApplyTabStop() { Widget()->setFocusPolicy(TabStop() ? Qt::TabFocus : Qt::NoFocus); }

void TUpDown::SetMin(int min) {
  min_ = min;
  max_ = std::max(max_, min_);
  position_ = std::clamp(position_, min_, max_);
}

void TUpDown::SetMax(int max) {
  max_ = max;
  min_ = std::min(min_, max_);
  position_ = std::clamp(position_, min_, max_);
}

void TUpDown::SetPosition(int position) { position_ = std::clamp(position, min_, max_); }

bool TUpDown::Press(TUDBtnType button) {
  if (!Widget()->isEnabled()) return false;
  int next = position_ + (button == TUDBtnType::btNext ? increment_ : -increment_);
  if (next > max_) next = wrap_ ? min_ : max_;
  if (next < min_) next = wrap_ ? max_ : min_;
  if (next == position_) return false;
  position_ = next;
  detail::Fire(OnClick, button);
  return true;
}

}  // namespace vcl
