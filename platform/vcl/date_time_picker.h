// SPDX-License-Identifier: MIT
// A date field in the short date format (dd.MM.yyyy) with a drop-down calendar, date only.
// OnChange comes when the operator changes the date, not when the program sets it.
#pragma once

#include <chrono>
#include <functional>

#include "platform/vcl/control.h"

namespace vcl {

class TDateTimePicker : public TWinControl {
 public:
  explicit TDateTimePicker(TWinControl* parent);

  std::chrono::year_month_day Date() const;
  // An invalid date (30 February) is refused and leaves the date as it was.
  void SetDate(std::chrono::year_month_day date);

  std::function<void()> OnChange;

 private:
  bool ColorIsField() const override { return true; }

  bool setting_ = false;
};

}  // namespace vcl
