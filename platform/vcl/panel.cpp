// SPDX-License-Identifier: MIT
#include "platform/vcl/panel.h"

#include <QPainter>
#include <QWidget>

#include "platform/vcl/private/qt_graphics.h"

namespace vcl {
namespace {

// Draws one bevel of `width` pixels along the inside of `rect` and shrinks `rect` past it.
void DrawBevel(QPainter& painter, QRect& rect, TBevelCut cut, int width) {
  if (cut == bvNone) return;
  const QColor light = ToQColor(clBtnHighlight);
  const QColor dark = ToQColor(clBtnShadow);
  const QColor top_left = cut == bvLowered ? dark : light;
  const QColor bottom_right = cut == bvLowered ? light : dark;
  for (int i = 0; i < width; ++i) {
    if (cut != bvSpace) {
      painter.setPen(top_left);
      painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
      painter.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
      painter.setPen(bottom_right);
      painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
      painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    }
    rect.adjust(1, 1, -1, -1);
  }
}

}  // namespace

class TPanel::PanelWidget : public QWidget {
 public:
  PanelWidget(TPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QRect rect = this->rect();
    painter.fillRect(rect, ToQColor(panel_.Color()));
    DrawBevel(painter, rect, panel_.bevel_outer_, panel_.bevel_width_);
    rect.adjust(panel_.border_width_, panel_.border_width_, -panel_.border_width_,
                -panel_.border_width_);
    DrawBevel(painter, rect, panel_.bevel_inner_, panel_.bevel_width_);
    if (panel_.Caption().empty()) return;
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    if (panel_.alignment_ == taLeftJustify) {
      flags |= Qt::AlignLeft;
    } else if (panel_.alignment_ == taRightJustify) {
      flags |= Qt::AlignRight;
    } else {
      flags |= Qt::AlignHCenter;
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect, flags, QString::fromStdString(panel_.Caption()));
  }

 private:
  TPanel& panel_;
};

TPanel::TPanel(TWinControl* parent)
    : TWinControl(parent, new PanelWidget(*this, ParentWidget(parent)), false) {
  Widget()->setFocusPolicy(Qt::NoFocus);
  SetColor(clBtnFace);
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
  bevel_outer_ = bevel;
  Invalidate();
}

void TPanel::SetBevelInner(TBevelCut bevel) {
  bevel_inner_ = bevel;
  Invalidate();
}

void TPanel::SetBevelWidth(int width) {
  bevel_width_ = std::max(1, width);
  Invalidate();
}

void TPanel::SetBorderWidth(int width) {
  border_width_ = std::max(0, width);
  Invalidate();
}

void TPanel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  Invalidate();
}

void TPanel::ApplyCaption() { Invalidate(); }

}  // namespace vcl
