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
// The same to the millisecond, the event log's time stamp.
int64_t HostLocalMillisecondsNow();
std::time_t HostTimeFromLocal(const CivilTime& time);
CivilTime LocalFromHostTime(std::time_t time);

// The same conversions with the host's zone rule kept between calls. mktime reads the zone afresh
// every time (a stat of /etc/localtime), which a program stamping files all day need not pay: the
// rule is learnt for a stretch of two days around the time asked for, where the offset from UTC
// is checked to stay one and the same, and inside it a conversion is an addition. A stretch where
// the offset changes is left to the C library, call by call, exactly as above. The zone is read
// again whenever a time falls outside the stretch, so a change of the host's zone is taken up at
// the latest a day later.
class LocalZone {
 public:
  std::time_t HostTimeFromLocal(const CivilTime& time);
  CivilTime LocalFromHostTime(std::time_t time);

 private:
  bool Covers(int64_t host_time) const { return from_ <= host_time && host_time <= until_; }
  void Learn(int64_t host_time);

  int64_t from_ = 1;  // the stretch learnt, in host time; empty at first
  int64_t until_ = 0;
  int64_t offset_seconds_ = 0;  // local time minus host time throughout the stretch
  bool steady_ = false;         // false: the offset changes inside the stretch
};

}  // namespace host
