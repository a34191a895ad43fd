// SPDX-License-Identifier: MIT
#include "platform/vcl/sys_utils.h"

#include <QDate>

#include "platform/vcl/private/qt_dates.h"

namespace vcl {

char DateSeparator() { return kDateSeparator; }

char TimeSeparator() { return kTimeSeparator; }

std::string ShortDateFormat() { return kShortDateFormat; }

std::chrono::year_month_day Today() { return FromQDate(QDate::currentDate()); }

std::string FormatShortDate(std::chrono::year_month_day date) {
  return ToQDate(date).toString(QString::fromLatin1(kShortDateFormat)).toStdString();
}

}  // namespace vcl
