// SPDX-License-Identifier: MIT
// A slider from Min to Max with tick marks. OnChange comes whenever the position changes: when
// the operator drags the thumb, clicks the channel (a PageSize step) or presses the arrow keys
// (a LineSize step), and when the program sets a different position; setting the position it
// already has raises nothing.
#pragma once

#include <functional>

#include "platform/vcl/control.h"

namespace vcl {

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle { tsNone, tsAuto, tsManual };

class TTrackBar : public TWinControl {
 public:
  explicit TTrackBar(TWinControl* parent);

  int Min() const;
  void SetMin(int min);
  int Max() const;
  void SetMax(int max);
  int Position() const;
  // Kept within Min..Max.
  void SetPosition(int position);
  int Frequency() const { return frequency_; }
  void SetFrequency(int frequency);
  int LineSize() const;
  void SetLineSize(int size);
  int PageSize() const;
  void SetPageSize(int size);
  TTickMark TickMarks() const { return tick_marks_; }
  void SetTickMarks(TTickMark marks);
  TTickStyle TickStyle() const { return tick_style_; }
  void SetTickStyle(TTickStyle style);
  TTrackBarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TTrackBarOrientation orientation);

  std::function<void()> OnChange;

 private:
  void ApplyTicks();
  // Windows draws the ticks black, whatever the font's colour.
  void ApplyPalette() override;

  int frequency_ = 1;
  TTickMark tick_marks_ = tmBottomRight;
  TTickStyle tick_style_ = tsAuto;
  TTrackBarOrientation orientation_ = trHorizontal;
};

}  // namespace vcl
