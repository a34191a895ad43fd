// SPDX-License-Identifier: MIT
#include "platform/vcl/bit_btn.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>
#include <cmath>

#include "platform/vcl/private/qt_graphics.h"

namespace vcl {
namespace {

constexpr int kGlyphSize = 18;
constexpr int kGlyphSpacing = 4;

enum class Picture { kNone, kTick, kCross, kTurn, kQuestion, kDoor, kTicks };

Picture PictureOf(TBitBtnKind kind) {
  switch (kind) {
    case bkOK:
    case bkYes:
      return Picture::kTick;
    case bkAll:
      return Picture::kTicks;
    case bkCancel:
    case bkNo:
    case bkAbort:
      return Picture::kCross;
    case bkRetry:
    case bkIgnore:
      return Picture::kTurn;
    case bkHelp:
      return Picture::kQuestion;
    case bkClose:
      return Picture::kDoor;
    default:
      return Picture::kNone;
  }
}

const char* StandardCaption(TBitBtnKind kind) {
  switch (kind) {
    case bkOK:
      return "OK";
    case bkCancel:
      return "Cancel";
    case bkHelp:
      return "&Help";
    case bkYes:
      return "&Yes";
    case bkNo:
      return "&No";
    case bkClose:
      return "&Close";
    case bkAbort:
      return "Abort";
    case bkRetry:
      return "&Retry";
    case bkIgnore:
      return "&Ignore";
    case bkAll:
      return "&All";
    default:
      return "";
  }
}

void DrawTick(QPainter& painter, double shift) {
  QPainterPath path;
  path.moveTo(3 + shift, 9);
  path.lineTo(7 + shift, 13);
  path.lineTo(15 + shift, 4);
  painter.drawPath(path);
}

QPixmap DrawPicture(Picture picture) {
  QPixmap pixmap(kGlyphSize, kGlyphSize);
  pixmap.fill(Qt::transparent);
  if (picture == Picture::kNone) return pixmap;
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor green = ToQColor(clGreen);
  const QColor red = ToQColor(clRed);
  switch (picture) {
    case Picture::kTick:
      painter.setPen(QPen(green, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      DrawTick(painter, 0);
      break;
    case Picture::kTicks:
      painter.setPen(QPen(green, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      DrawTick(painter, -2);
      DrawTick(painter, 2);
      break;
    case Picture::kCross:
      painter.setPen(QPen(red, 3, Qt::SolidLine, Qt::SquareCap));
      painter.drawLine(QPointF(4, 4), QPointF(14, 14));
      painter.drawLine(QPointF(14, 4), QPointF(4, 14));
      break;
    case Picture::kTurn: {
      painter.setPen(QPen(green, 2.5, Qt::SolidLine, Qt::FlatCap));
      const QRectF circle(3, 3, 12, 12);
      painter.drawArc(circle, 60 * 16, 280 * 16);
      QPainterPath head;  // the arrow's point at the open end of the arc, turning clockwise
      head.moveTo(10, 1);
      head.lineTo(16, 4);
      head.lineTo(10, 8);
      head.closeSubpath();
      painter.fillPath(head, green);
      break;
    }
    case Picture::kQuestion: {
      QFont font("Liberation Serif");
      font.setPixelSize(16);
      font.setBold(true);
      painter.setFont(font);
      painter.setPen(ToQColor(clNavy));
      painter.drawText(pixmap.rect(), Qt::AlignCenter, "?");
      break;
    }
    case Picture::kDoor:
      painter.setPen(QPen(ToQColor(clTeal), 2));
      painter.drawRect(QRectF(5, 2, 8, 14));
      painter.fillRect(QRectF(10, 8, 2, 2), ToQColor(clTeal));
      break;
    default:
      break;
  }
  return pixmap;
}

}  // namespace

// Windows 3.1 buttons: a black outline whose corner pixels are left out, then two pixels of
// white above and left and two of grey below and right; pressed, the bevel gives way to one grey
// line at the top and left and the face moves down and right.
class TBitBtn::BitBtnWidget : public QPushButton {
 public:
  BitBtnWidget(TBitBtn& button, QWidget* parent) : QPushButton(parent), button_(button) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (button_.style_ != bsWin31) {
      QPushButton::paintEvent(event);
      return;
    }
    QPainter painter(this);
    const QRect outer = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(Qt::black);
    painter.drawLine(outer.left() + 1, outer.top(), outer.right() - 1, outer.top());
    painter.drawLine(outer.left() + 1, outer.bottom(), outer.right() - 1, outer.bottom());
    painter.drawLine(outer.left(), outer.top() + 1, outer.left(), outer.bottom() - 1);
    painter.drawLine(outer.right(), outer.top() + 1, outer.right(), outer.bottom() - 1);
    const QRect face = outer.adjusted(1, 1, -1, -1);
    const bool down = isDown();
    if (down) {
      painter.setPen(ToQColor(clBtnShadow));
      painter.drawLine(face.topLeft(), face.topRight());
      painter.drawLine(face.topLeft(), face.bottomLeft());
    } else {
      for (int i = 0; i < 2; ++i) {
        const QRect r = face.adjusted(i, i, -i, -i);
        painter.setPen(ToQColor(clBtnHighlight));
        painter.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
        painter.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
        painter.setPen(ToQColor(clBtnShadow));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
      }
    }
    DrawContents(painter, face.adjusted(2, 2, -2, -2).translated(down ? 2 : 0, down ? 2 : 0));
  }

 private:
  void DrawContents(QPainter& painter, const QRect& area) {
    const QPixmap glyph = icon().pixmap(iconSize(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
    const QFontMetrics metrics(font());
    const QString plain = QString(text()).remove('&');
    const int text_width = metrics.horizontalAdvance(plain);
    const int glyph_width = glyph.isNull() ? 0 : glyph.width() / glyph.devicePixelRatio();
    const int total = glyph_width + (glyph_width && text_width ? kGlyphSpacing : 0) + text_width;
    int x = area.left() + (area.width() - total) / 2;
    if (glyph_width) {
      painter.drawPixmap(x, area.top() + (area.height() - glyph_width) / 2, glyph);
      x += glyph_width + kGlyphSpacing;
    }
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    const QRect text_rect(x, area.top(), text_width + 1, area.height());
    painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text());
    if (hasFocus()) {
      QStyleOptionFocusRect option;
      option.initFrom(this);
      option.rect = text_rect.adjusted(-1, 0, 1, 0);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
  }

  TBitBtn& button_;
};

TBitBtn::TBitBtn(TWinControl* parent)
    : TButton(parent, new BitBtnWidget(*this, ParentWidget(parent))) {
  static_cast<QPushButton*>(Widget())->setIconSize(QSize(kGlyphSize, kGlyphSize));
}

void TBitBtn::SetKind(TBitBtnKind kind) {
  kind_ = kind;
  auto* button = static_cast<QPushButton*>(Widget());
  const Picture picture = PictureOf(kind);
  button->setIcon(picture == Picture::kNone ? QIcon() : QIcon(DrawPicture(picture)));
  if (Caption().empty()) SetCaption(StandardCaption(kind));
}

void TBitBtn::SetStyle(TButtonStyle style) {
  style_ = style;
  Invalidate();
}

}  // namespace vcl
