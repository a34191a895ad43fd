// SPDX-License-Identifier: MIT
#include "platform/host/dos_datetime.h"

#include <chrono>

namespace host {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// FAT's date field counts years from 1980 in seven bits.
constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = kFirstDosYear + 127;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool ReadDigits(std::string_view text, size_t pos, size_t count, int& value) {
  value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

CivilTime ClampToDosRange(const CivilTime& time) {
  if (time.year < kFirstDosYear) return CivilTime{kFirstDosYear, 1, 1, 0, 0, 0};
  if (time.year > kLastDosYear) return CivilTime{kLastDosYear, 12, 31, 23, 59, 58};
  return time;
}

std::tm TmFromCivil(const CivilTime& time) {
  std::tm tm{};
  tm.tm_year = time.year - 1900;
  tm.tm_mon = time.month - 1;
  tm.tm_mday = time.day;
  tm.tm_hour = time.hour;
  tm.tm_min = time.minute;
  tm.tm_sec = time.second;
  tm.tm_isdst = -1;
  return tm;
}

CivilTime CivilFromTm(const std::tm& tm) {
  return CivilTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Offsets from UTC run from -12 h to +14 h, so two readings of one local time lie at most 26 h
// apart: a local time whose host time is further than that from any change of the offset has
// exactly one reading, the one mktime gives.
constexpr int64_t kWidestOffsetGapSeconds = 26 * 3600;
constexpr int64_t kStretchReachSeconds = 22 * 3600;
// Zone rules change the offset at most a few times a year and never change it back within the
// hour, so readings an hour apart see every change.
constexpr int64_t kProbeStepSeconds = 3600;

int64_t OffsetAt(int64_t host_time) {
  std::time_t time = std::time_t(host_time);
  std::tm tm{};
  if (!localtime_r(&time, &tm)) return 0;
  return tm.tm_gmtoff;
}

}  // namespace

// The days-from-civil count shifts the year to begin in March, so that the leap day is the last
// day of its year and every 400-year era has the same 146,097 days.
int64_t DaysFromCivil(int year, int month, int day) {
  int64_t y = int64_t(year) - (month <= 2);
  int64_t era = FloorDiv(y, 400);
  int64_t year_of_era = y - era * 400;
  int64_t month_from_march = (month + 9) % 12;
  int64_t day_of_year = (153 * month_from_march + 2) / 5 + day - 1;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

CivilTime CivilFromLocalSeconds(int64_t local_seconds) {
  int64_t days = FloorDiv(local_seconds, kSecondsPerDay);
  int64_t second_of_day = local_seconds - days * kSecondsPerDay;
  int64_t z = days + 719468;
  int64_t era = FloorDiv(z, 146097);
  int64_t day_of_era = z - era * 146097;
  int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  int64_t month_from_march = (5 * day_of_year + 2) / 153;
  int day = int(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  int month = int(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  int year = int(year_of_era + era * 400 + (month <= 2));
  return CivilTime{year,
                   month,
                   day,
                   int(second_of_day / 3600),
                   int(second_of_day / 60 % 60),
                   int(second_of_day % 60)};
}

int64_t LocalSecondsFromCivil(const CivilTime& time) {
  return DaysFromCivil(time.year, time.month, time.day) * kSecondsPerDay + time.hour * 3600 +
         time.minute * 60 + time.second;
}

int DayOfWeek(int year, int month, int day) {
  // 1970-01-01 was a Thursday.
  int64_t days = DaysFromCivil(year, month, day);
  return int(days - FloorDiv(days + 4, 7) * 7 + 4);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return kDays[month - 1] + (month == 2 && leap);
}

std::optional<CivilTime> ParseIsoLocal(std::string_view text) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  CivilTime t;
  if (!ReadDigits(text, 0, 4, t.year) || !ReadDigits(text, 5, 2, t.month) ||
      !ReadDigits(text, 8, 2, t.day) || !ReadDigits(text, 11, 2, t.hour) ||
      !ReadDigits(text, 14, 2, t.minute) || !ReadDigits(text, 17, 2, t.second)) {
    return std::nullopt;
  }
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  return t;
}

uint16_t PackDosDate(const CivilTime& time) {
  CivilTime t = ClampToDosRange(time);
  return uint16_t((t.year - kFirstDosYear) << 9 | t.month << 5 | t.day);
}

uint16_t PackDosTime(const CivilTime& time) {
  CivilTime t = ClampToDosRange(time);
  return uint16_t(t.hour << 11 | t.minute << 5 | t.second / 2);
}

uint32_t PackDosDateTime(const CivilTime& time) {
  return uint32_t(PackDosDate(time)) << 16 | PackDosTime(time);
}

CivilTime UnpackDosDateTime(uint32_t packed) {
  uint16_t date = uint16_t(packed >> 16);
  uint16_t time = uint16_t(packed & 0xFFFF);
  return CivilTime{kFirstDosYear + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, time >> 11,
                   (time >> 5) & 0x3F,          (time & 0x1F) * 2};
}

int64_t HostLocalSecondsNow() {
  return LocalSecondsFromCivil(LocalFromHostTime(std::time(nullptr)));
}

int64_t HostLocalMillisecondsNow() {
  const int64_t host_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  const int64_t host_seconds = FloorDiv(host_ms, 1000);
  const int64_t local_seconds = LocalSecondsFromCivil(LocalFromHostTime(std::time_t(host_seconds)));
  return local_seconds * 1000 + (host_ms - host_seconds * 1000);
}

std::time_t HostTimeFromLocal(const CivilTime& time) {
  std::tm tm = TmFromCivil(time);
  return std::mktime(&tm);
}

CivilTime LocalFromHostTime(std::time_t time) {
  std::tm tm{};
  if (!localtime_r(&time, &tm)) return CivilTime{};
  return CivilFromTm(tm);
}

std::time_t LocalZone::HostTimeFromLocal(const CivilTime& time) {
  int64_t local = LocalSecondsFromCivil(time);
  if (!Covers(local - offset_seconds_)) Learn(local - OffsetAt(local));
  if (steady_ && Covers(local - offset_seconds_)) return std::time_t(local - offset_seconds_);
  return host::HostTimeFromLocal(time);
}

CivilTime LocalZone::LocalFromHostTime(std::time_t time) {
  if (!Covers(time)) Learn(time);
  if (steady_ && Covers(time)) return CivilFromLocalSeconds(time + offset_seconds_);
  return host::LocalFromHostTime(time);
}

// The stretch is checked beyond its ends by the widest gap between two offsets, so that every
// local time read inside it has one reading only.
void LocalZone::Learn(int64_t host_time) {
  tzset();
  from_ = host_time - kStretchReachSeconds;
  until_ = host_time + kStretchReachSeconds;
  offset_seconds_ = OffsetAt(host_time);
  steady_ = true;
  const int64_t last = until_ + kWidestOffsetGapSeconds;
  for (int64_t probe = from_ - kWidestOffsetGapSeconds; probe <= last; probe += kProbeStepSeconds) {
    if (OffsetAt(probe) != offset_seconds_) steady_ = false;
  }
}

}  // namespace host
