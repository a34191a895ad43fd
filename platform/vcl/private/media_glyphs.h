// SPDX-License-Identifier: MIT
// The pictures of the media player's buttons.
#pragma once

#include <QPainter>
#include <QRect>

#include "platform/vcl/media_player.h"

namespace vcl {

// Draws the button's picture centred in `rect`: in its colour, or black when not coloured, or
// engraved (a white copy under a grey one) when disabled.
void DrawMediaGlyph(QPainter& painter, TMPBtnType button, const QRect& rect, bool enabled,
                    bool colored);

}  // namespace vcl
