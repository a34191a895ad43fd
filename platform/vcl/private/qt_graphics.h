// SPDX-License-Identifier: MIT
// Turning the layer's colours and fonts into Qt's.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include "platform/vcl/graphics.h"

namespace vcl {

QColor ToQColor(TColor color);
QFont ToQFont(const TFont& font);
// The classic "Windows" scheme (Windows 2000 standard colours), the same on every desktop.
QPalette ClassicPalette();

}  // namespace vcl
