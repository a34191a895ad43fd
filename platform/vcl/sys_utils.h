// SPDX-License-Identifier: MIT
// The calendar and the regional settings that programs read. The regional settings are those
// of a Russian Windows installation, whatever the host's locale is: short date dd.MM.yyyy,
// date separator '.', time separator ':'.
#pragma once

#include <chrono>
#include <string>

namespace vcl {

inline constexpr char kDateSeparator = '.';
inline constexpr char kTimeSeparator = ':';
inline constexpr const char* kShortDateFormat = "dd.MM.yyyy";

char DateSeparator();
char TimeSeparator();
// In Qt's notation (dd day, MM month, yyyy year).
std::string ShortDateFormat();

// Today's date on the host's clock, in its local time.
std::chrono::year_month_day Today();

// A date in the short date format, "15.05.2020".
std::string FormatShortDate(std::chrono::year_month_day date);

}  // namespace vcl
