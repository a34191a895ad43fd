// SPDX-License-Identifier: MIT
#include "platform/vcl/private/media_glyphs.h"

#include <QPainterPath>

#include "platform/vcl/private/qt_graphics.h"

namespace vcl {
namespace {

// Pictures are drawn on a 16 x 10 grid whose top left is `o`.
QPainterPath Triangle(QPointF o, double left, double right, bool pointing_right) {
  QPainterPath path;
  if (pointing_right) {
    path.moveTo(o + QPointF(left, 0));
    path.lineTo(o + QPointF(right, 5));
    path.lineTo(o + QPointF(left, 10));
  } else {
    path.moveTo(o + QPointF(right, 0));
    path.lineTo(o + QPointF(left, 5));
    path.lineTo(o + QPointF(right, 10));
  }
  path.closeSubpath();
  return path;
}

QPainterPath Bar(QPointF o, double left, double width, double top = 0, double height = 10) {
  QPainterPath path;
  path.addRect(QRectF(o + QPointF(left, top), QSizeF(width, height)));
  return path;
}

QPainterPath Shape(TMPBtnType button, QPointF o) {
  switch (button) {
    case btPlay:
      return Triangle(o, 5, 11, true);
    case btPause:
      return Bar(o, 4, 3).united(Bar(o, 9, 3));
    case btStop:
      return Bar(o, 3, 10);
    case btNext:
      return Triangle(o, 3, 10, true).united(Bar(o, 10, 2));
    case btPrev:
      return Bar(o, 4, 2).united(Triangle(o, 6, 13, false));
    case btStep:
      return Triangle(o, 1, 7, true).united(Triangle(o, 7, 13, true)).united(Bar(o, 13, 2));
    case btBack:
      return Bar(o, 1, 2).united(Triangle(o, 3, 9, false)).united(Triangle(o, 9, 15, false));
    case btRecord: {
      QPainterPath path;
      path.addEllipse(QRectF(o + QPointF(3, 0), QSizeF(10, 10)));
      return path;
    }
    case btEject: {
      QPainterPath path;
      path.moveTo(o + QPointF(8, 0));
      path.lineTo(o + QPointF(14, 6));
      path.lineTo(o + QPointF(2, 6));
      path.closeSubpath();
      return path.united(Bar(o, 2, 12, 8, 2));
    }
  }
  return {};
}

TColor ColorOf(TMPBtnType button) {
  switch (button) {
    case btPlay:
      return clGreen;
    case btPause:
      return clOlive;
    case btStop:
      return clMaroon;
    case btRecord:
      return clRed;
    case btEject:
      return clTeal;
    default:
      return clNavy;
  }
}

}  // namespace

void DrawMediaGlyph(QPainter& painter, TMPBtnType button, const QRect& rect, bool enabled,
                    bool colored) {
  // Whole pixels, so that the glyph's edges stay sharp.
  const QPointF origin(
      QPoint(rect.left() + (rect.width() - 16) / 2, rect.top() + (rect.height() - 10) / 2));
  painter.save();
  painter.setPen(Qt::NoPen);
  if (enabled) {
    painter.fillPath(Shape(button, origin), ToQColor(colored ? ColorOf(button) : clBlack));
  } else {
    painter.fillPath(Shape(button, origin + QPointF(1, 1)), ToQColor(clBtnHighlight));
    painter.fillPath(Shape(button, origin), ToQColor(clBtnShadow));
  }
  painter.restore();
}

}  // namespace vcl
