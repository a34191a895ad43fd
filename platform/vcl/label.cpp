// SPDX-License-Identifier: MIT
#include "platform/vcl/label.h"

#include <QLabel>

namespace vcl {
namespace {

QLabel* MakeLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFocusPolicy(Qt::NoFocus);
  return label;
}

Qt::Alignment HorizontalOf(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify:
      return Qt::AlignRight;
    case taCenter:
      return Qt::AlignHCenter;
    default:
      return Qt::AlignLeft;
  }
}

// The size a one-line text takes in the widget's font, borders included.
QSize TextSize(const QLabel* label) {
  const QFontMetrics metrics(label->font());
  const int frame = 2 * label->frameWidth();
  return {metrics.horizontalAdvance(label->text()) + frame, metrics.height() + frame};
}

}  // namespace

TLabel::TLabel(TWinControl* parent) : TControl(parent, MakeLabel(ParentWidget(parent))) {
  AutoSizeIfWanted();
}

void TLabel::SetAutoSize(bool auto_size) {
  auto_size_ = auto_size;
  AutoSizeIfWanted();
}

void TLabel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  static_cast<QLabel*>(Widget())->setAlignment(HorizontalOf(alignment) | Qt::AlignTop);
}

void TLabel::SetTransparent(bool transparent) {
  transparent_ = transparent;
  Widget()->setAutoFillBackground(!transparent && !ParentColor());
  Widget()->setAttribute(Qt::WA_NoSystemBackground, transparent);
}

void TLabel::ApplyCaption() {
  static_cast<QLabel*>(Widget())->setText(QString::fromStdString(Caption()));
}

void TLabel::AutoSizeIfWanted() {
  if (!auto_size_) return;
  const QSize size = TextSize(static_cast<QLabel*>(Widget()));
  SetBounds(Left(), Top(), size.width(), size.height());
}

TStaticText::TStaticText(TWinControl* parent)
    : TWinControl(parent, MakeLabel(ParentWidget(parent)), false) {
  AutoSizeIfWanted();
}

void TStaticText::SetAutoSize(bool auto_size) {
  auto_size_ = auto_size;
  AutoSizeIfWanted();
}

void TStaticText::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  static_cast<QLabel*>(Widget())->setAlignment(HorizontalOf(alignment) | Qt::AlignTop);
}

void TStaticText::SetBorderStyle(TStaticBorderStyle style) {
  border_style_ = style;
  auto* label = static_cast<QLabel*>(Widget());
  switch (style) {
    case sbsSunken:
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      break;
    case sbsSingle:
      label->setFrameStyle(QFrame::Box | QFrame::Plain);
      break;
    default:
      label->setFrameStyle(QFrame::NoFrame);
  }
  label->setLineWidth(1);
  AutoSizeIfWanted();
}

void TStaticText::ApplyCaption() {
  static_cast<QLabel*>(Widget())->setText(QString::fromStdString(Caption()));
}

void TStaticText::AutoSizeIfWanted() {
  if (!auto_size_) return;
  const QSize size = TextSize(static_cast<QLabel*>(Widget()));
  SetBounds(Left(), Top(), size.width(), size.height());
}

}  // namespace vcl
