// SPDX-License-Identifier: MIT
// The calendar and the regional settings that programs read (regional_settings.h).
#pragma once

#include <chrono>
#include <string>

#include "platform/vcl/regional_settings.h"

namespace vcl {

char DateSeparator();
char TimeSeparator();
// In Qt's notation (dd day, MM month, yyyy year).
std::string ShortDateFormat();

// Today's date on the host's clock, in its local time.
std::chrono::year_month_day Today();

// A date in the short date format, "15.05.2020".
std::string FormatShortDate(std::chrono::year_month_day date);

}  // namespace vcl
