// SPDX-License-Identifier: MIT
#include "platform/vcl/graphics.h"

#include <QFontMetricsF>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <memory>

#include "platform/vcl/private/qt_graphics.h"

namespace vcl {
namespace {

// Windows colour indexes 0..24 of the "Windows Standard" scheme.
constexpr std::array<uint32_t, 25> kSystemColors = {
    0xD4D0C8, 0x3A6EA5, 0x0A246A, 0x808080, 0xD4D0C8, 0xFFFFFF, 0x000000, 0x000000, 0x000000,
    0xFFFFFF, 0xD4D0C8, 0xD4D0C8, 0x808080, 0x0A246A, 0xFFFFFF, 0xD4D0C8, 0x808080, 0x808080,
    0x000000, 0xD4D0C8, 0xFFFFFF, 0x404040, 0xD4D0C8, 0x000000, 0xFFFFE1};

constexpr int kPointsPerInch = 72;
constexpr int kDotsPerInch = 96;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

QFont::StyleHint HintFor(const std::string& face) {
  if (face == "Liberation Mono") return QFont::TypeWriter;
  if (face == "Liberation Serif") return QFont::Serif;
  return QFont::SansSerif;
}

// Windows' positive heights count the cell (ascent plus descent); Qt sizes the em square.
int PixelSizeForCellHeight(const QFont& font, int cell_height) {
  QFont probe = font;
  constexpr int kProbePixels = 100;
  probe.setPixelSize(kProbePixels);
  const double cell = QFontMetricsF(probe).height();
  if (cell <= 0) return cell_height;
  return std::max(1, static_cast<int>(std::lround(cell_height * kProbePixels / cell)));
}

}  // namespace

uint32_t ColorToRgb(TColor color) {
  if (color & kSystemColorFlag) {
    const uint32_t index = color & 0xFF;
    return index < kSystemColors.size() ? kSystemColors[index] : 0;
  }
  return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

TFont& TFont::SetName(std::string name) {
  name_ = std::move(name);
  return *this;
}

TFont& TFont::SetHeight(int height) {
  height_ = height;
  return *this;
}

int TFont::Size() const {
  const int pixels = height_ < 0 ? -height_ : height_;
  return static_cast<int>(std::lround(static_cast<double>(pixels) * kPointsPerInch / kDotsPerInch));
}

TFont& TFont::SetSize(int points) {
  height_ =
      -static_cast<int>(std::lround(static_cast<double>(points) * kDotsPerInch / kPointsPerInch));
  return *this;
}

TFont& TFont::SetStyle(TFontStyles style) {
  style_ = style;
  return *this;
}

TFont& TFont::SetColor(TColor color) {
  color_ = color;
  return *this;
}

TFont& TFont::SetCharset(TFontCharset charset) {
  charset_ = charset;
  return *this;
}

std::string InstalledFace(const std::string& windows_face) {
  const std::string face = Lower(windows_face);
  if (face == "arial" || face == "ms sans serif" || face == "microsoft sans serif" ||
      face == "ms shell dlg" || face == "tahoma" || face == "system" || face == "helvetica")
    return "Liberation Sans";
  if (face == "times new roman" || face == "ms serif" || face == "times") return "Liberation Serif";
  if (face == "courier new" || face == "courier" || face == "fixedsys") return "Liberation Mono";
  return windows_face;
}

QColor ToQColor(TColor color) { return QColor::fromRgb(ColorToRgb(color)); }

QFont ToQFont(const TFont& font) {
  const std::string face = InstalledFace(font.Name());
  QFont result(QString::fromStdString(face));
  result.setStyleHint(HintFor(face));
  result.setBold(font.Style() & fsBold);
  result.setItalic(font.Style() & fsItalic);
  result.setUnderline(font.Style() & fsUnderline);
  result.setStrikeOut(font.Style() & fsStrikeOut);
  if (font.Height() < 0) {
    result.setPixelSize(-font.Height());
  } else if (font.Height() > 0) {
    result.setPixelSize(PixelSizeForCellHeight(result, font.Height()));
  } else {
    result.setPixelSize(-TFont().Height());
  }
  return result;
}

QPalette ClassicPalette() {
  QPalette palette;
  const std::unique_ptr<QStyle> windows(QStyleFactory::create("Windows"));
  if (windows) palette = windows->standardPalette();
  auto set = [&palette](QPalette::ColorRole role, TColor color) {
    palette.setColor(QPalette::Active, role, ToQColor(color));
    palette.setColor(QPalette::Inactive, role, ToQColor(color));
  };
  set(QPalette::Window, clBtnFace);
  set(QPalette::Button, clBtnFace);
  set(QPalette::Base, clWindow);
  set(QPalette::WindowText, clWindowText);
  set(QPalette::Text, clWindowText);
  set(QPalette::ButtonText, clBtnText);
  set(QPalette::Highlight, clHighlight);
  set(QPalette::HighlightedText, clHighlightText);
  set(QPalette::Light, clBtnHighlight);
  set(QPalette::Dark, clBtnShadow);
  set(QPalette::Shadow, kSystemColorFlag | 21);
  set(QPalette::Midlight, kSystemColorFlag | 22);
  set(QPalette::ToolTipBase, kSystemColorFlag | 24);
  set(QPalette::ToolTipText, kSystemColorFlag | 23);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, ToQColor(clGrayText));
  palette.setColor(QPalette::Disabled, QPalette::Text, ToQColor(clGrayText));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, ToQColor(clGrayText));
  palette.setColor(QPalette::Disabled, QPalette::Window, ToQColor(clBtnFace));
  palette.setColor(QPalette::Disabled, QPalette::Button, ToQColor(clBtnFace));
  return palette;
}

}  // namespace vcl
