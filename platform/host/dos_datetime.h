// SPDX-License-Identifier: MIT
// Civil dates and times as DOS keeps them: local time without a zone, the packed FAT date and
// time (two-second steps), and the conversions to the host's clock.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

namespace host {

struct CivilTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool operator==(const CivilTime&) const = default;
};

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int year, int month, int day);
CivilTime CivilFromLocalSeconds(int64_t local_seconds);  // seconds from 1970-01-01 00:00
int64_t LocalSecondsFromCivil(const CivilTime& time);
int DayOfWeek(int year, int month, int day);  // 0 = Sunday
int DaysInMonth(int year, int month);

// "YYYY-MM-DDTHH:MM:SS"; nothing when malformed or not a real date and time.
std::optional<CivilTime> ParseIsoLocal(std::string_view text);

// FAT's packed forms: date = (year - 1980) << 9 | month << 5 | day,
// time = hour << 11 | minute << 5 | second / 2; the double word has the date in its high word.
uint16_t PackDosDate(const CivilTime& time);
uint16_t PackDosTime(const CivilTime& time);
uint32_t PackDosDateTime(const CivilTime& time);
CivilTime UnpackDosDateTime(uint32_t packed);

// The host's clock read as local civil time, and host file times to and from local civil time.
int64_t HostLocalSecondsNow();
std::time_t HostTimeFromLocal(const CivilTime& time);
CivilTime LocalFromHostTime(std::time_t time);

}  // namespace host
