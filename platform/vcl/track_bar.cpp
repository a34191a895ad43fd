// SPDX-License-Identifier: MIT
#include "platform/vcl/track_bar.h"

#include <QSlider>

#include "platform/vcl/private/dispatch.h"
#include "platform/vcl/private/qt_graphics.h"

namespace vcl {
namespace {

constexpr int kDefaultMax = 10;
constexpr int kDefaultPageSize = 2;

QSlider* Slider(QWidget* widget) { return static_cast<QSlider*>(widget); }

}  // namespace

TTrackBar::TTrackBar(TWinControl* parent)
    : TWinControl(parent, new QSlider(Qt::Horizontal, ParentWidget(parent)), true) {
  QSlider* slider = Slider(Widget());
  slider->setFocusPolicy(Qt::StrongFocus);
  slider->setRange(0, kDefaultMax);
  slider->setSingleStep(1);
  slider->setPageStep(kDefaultPageSize);
  slider->setTracking(true);
  ApplyTicks();
  ApplyPalette();
  QObject::connect(slider, &QSlider::valueChanged, slider, [this] { detail::Fire(OnChange); });
}

int TTrackBar::Min() const { return Slider(Widget())->minimum(); }

void TTrackBar::SetMin(int min) { Slider(Widget())->setMinimum(min); }

int TTrackBar::Max() const { return Slider(Widget())->maximum(); }

void TTrackBar::SetMax(int max) { Slider(Widget())->setMaximum(max); }

int TTrackBar::Position() const { return Slider(Widget())->value(); }

void TTrackBar::SetPosition(int position) { Slider(Widget())->setValue(position); }

void TTrackBar::SetFrequency(int frequency) {
  frequency_ = std::max(1, frequency);
  ApplyTicks();
}

int TTrackBar::LineSize() const { return Slider(Widget())->singleStep(); }

void TTrackBar::SetLineSize(int size) { Slider(Widget())->setSingleStep(size); }

int TTrackBar::PageSize() const { return Slider(Widget())->pageStep(); }

void TTrackBar::SetPageSize(int size) { Slider(Widget())->setPageStep(size); }

void TTrackBar::SetTickMarks(TTickMark marks) {
  tick_marks_ = marks;
  ApplyTicks();
}

void TTrackBar::SetTickStyle(TTickStyle style) {
  tick_style_ = style;
  ApplyTicks();
}

void TTrackBar::SetOrientation(TTrackBarOrientation orientation) {
  orientation_ = orientation;
  Slider(Widget())->setOrientation(orientation == trHorizontal ? Qt::Horizontal : Qt::Vertical);
}

void TTrackBar::ApplyPalette() {
  QPalette palette = OwnPalette();
  for (auto group : {QPalette::Active, QPalette::Inactive})
    palette.setColor(group, QPalette::WindowText, ToQColor(clWindowText));
  Widget()->setPalette(palette);
}

void TTrackBar::ApplyTicks() {
  QSlider* slider = Slider(Widget());
  if (tick_style_ == tsNone) {
    slider->setTickPosition(QSlider::NoTicks);
    return;
  }
  switch (tick_marks_) {
    case tmTopLeft:
      slider->setTickPosition(QSlider::TicksAbove);
      break;
    case tmBoth:
      slider->setTickPosition(QSlider::TicksBothSides);
      break;
    default:
      slider->setTickPosition(QSlider::TicksBelow);
  }
  slider->setTickInterval(frequency_);
}

}  // namespace vcl
