// SPDX-License-Identifier: MIT
// A pair of arrow buttons with a position of its own from Min to Max. A press of an arrow
// (the mouse on it, held down it repeats; or the arrow keys while it has the focus) moves the
// position by Increment and then raises OnClick with TUDBtnType::btNext (up) or
// TUDBtnType::btPrev (down). A press that cannot move the position (up at Max or down at Min
// without Wrap) raises nothing. With Wrap the position goes round from Max to Min and back.
// Clicking it leaves the focus where it was.
#pragma once

#include <functional>

#include "platform/vcl/control.h"

namespace vcl {

// Scoped: the media player's buttons hold the unscoped names btNext and btPrev.
enum class TUDBtnType { btNext, btPrev };

class TUpDown : public TWinControl {
 public:
  explicit TUpDown(TWinControl* parent);
  ~TUpDown() override;

  int Min() const { return min_; }
  void SetMin(int min);
  int Max() const { return max_; }
  void SetMax(int max);
  // Kept within Min..Max; setting it raises nothing.
  int Position() const { return position_; }
  void SetPosition(int position);
  int Increment() const { return increment_; }
  void SetIncrement(int increment) { increment_ = increment; }
  bool Wrap() const { return wrap_; }
  void SetWrap(bool wrap) { wrap_ = wrap; }

  std::function<void(TUDBtnType button)> OnClick;

 private:
  class ArrowsWidget;

  void ApplyTabStop() override;
  // One press of an arrow; true when it moved the position.
  bool Press(TUDBtnType button);

  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  int increment_ = 1;
  bool wrap_ = false;
};

}  // namespace vcl
