// SPDX-License-Identifier: MIT
#include "platform/host/dos_datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using host::CivilTime;

TEST(DosDateTimeTest, CivilSecondsRoundTripAcrossLeapDaysAndCenturies) {
  EXPECT_EQ(host::DaysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(host::DaysFromCivil(2000, 3, 1) - host::DaysFromCivil(2000, 2, 28), 2);
  EXPECT_EQ(host::DaysFromCivil(1900, 3, 1) - host::DaysFromCivil(1900, 2, 28), 1);
  EXPECT_EQ(host::LocalSecondsFromCivil({2000, 1, 1, 0, 0, 0}), 946684800);
  EXPECT_EQ(host::CivilFromLocalSeconds(-1), (CivilTime{1969, 12, 31, 23, 59, 59}));
  for (int64_t days = host::DaysFromCivil(1899, 12, 25); days < host::DaysFromCivil(2110, 1, 10);
       days += 13) {
    int64_t seconds = days * 86400 + days % 86400;
    CivilTime civil = host::CivilFromLocalSeconds(seconds);
    ASSERT_EQ(host::LocalSecondsFromCivil(civil), seconds);
    ASSERT_GE(civil.day, 1);
    ASSERT_LE(civil.day, host::DaysInMonth(civil.year, civil.month));
  }
}

TEST(DosDateTimeTest, WeekdaysAndMonthLengths) {
  EXPECT_EQ(host::DayOfWeek(1970, 1, 1), 4);
  EXPECT_EQ(host::DayOfWeek(2000, 1, 1), 6);
  EXPECT_EQ(host::DayOfWeek(2005, 3, 7), 1);
  EXPECT_EQ(host::DayOfWeek(1969, 12, 28), 0);
  EXPECT_EQ(host::DaysInMonth(2000, 2), 29);
  EXPECT_EQ(host::DaysInMonth(1900, 2), 28);
  EXPECT_EQ(host::DaysInMonth(2024, 2), 29);
  EXPECT_EQ(host::DaysInMonth(2023, 4), 30);
  EXPECT_EQ(host::DaysInMonth(2023, 13), 0);
}

TEST(DosDateTimeTest, IsoLocalTimesParseOnlyWhenWellFormedAndReal) {
  EXPECT_EQ(host::ParseIsoLocal("2018-12-19T18:30:00"), (CivilTime{2018, 12, 19, 18, 30, 0}));
  EXPECT_EQ(host::ParseIsoLocal("2024-02-29T23:59:59"), (CivilTime{2024, 2, 29, 23, 59, 59}));
  for (const char* bad : {"", "2018-12-19 18:30:00", "2018-12-19T18:30", "2018-12-19T18:30:000",
                          "2023-02-29T00:00:00", "2018-13-01T00:00:00", "2018-00-10T00:00:00",
                          "2018-12-00T00:00:00", "2018-12-19T24:00:00", "2018-12-19T18:60:00",
                          "2018-12-19T18:30:60", "2018-1a-19T18:30:00", "+018-12-19T18:30:00"}) {
    EXPECT_EQ(host::ParseIsoLocal(bad), std::nullopt) << bad;
  }
}

TEST(DosDateTimeTest, PackedFormsKeepTwoSecondStepsAndTheDosYearRange) {
  CivilTime t{2005, 3, 7, 9, 4, 5};
  EXPECT_EQ(host::PackDosDate(t), (25 << 9) | (3 << 5) | 7);
  EXPECT_EQ(host::PackDosTime(t), (9 << 11) | (4 << 5) | 2);
  EXPECT_EQ(host::PackDosDateTime(t), uint32_t(host::PackDosDate(t)) << 16 | host::PackDosTime(t));
  EXPECT_EQ(host::UnpackDosDateTime(host::PackDosDateTime(t)), (CivilTime{2005, 3, 7, 9, 4, 4}));
  CivilTime last{2107, 12, 31, 23, 59, 58};
  EXPECT_EQ(host::UnpackDosDateTime(host::PackDosDateTime(last)), last);
  EXPECT_EQ(host::UnpackDosDateTime(host::PackDosDateTime({1979, 6, 1, 12, 0, 0})),
            (CivilTime{1980, 1, 1, 0, 0, 0}));
  EXPECT_EQ(host::UnpackDosDateTime(host::PackDosDateTime({2200, 6, 1, 12, 0, 0})), last);
}

// Host time conversions read the zone from TZ; each case sets one and puts the old one back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST(DosDateTimeTest, HostTimesFollowTheHostZone) {
  CivilTime t{2000, 1, 1, 0, 0, 0};
  {
    ZoneScope zone("UTC0");
    EXPECT_EQ(host::HostTimeFromLocal(t), 946684800);
    EXPECT_EQ(host::LocalFromHostTime(946684800 + 3661), (CivilTime{2000, 1, 1, 1, 1, 1}));
  }
  {
    ZoneScope zone("<+03>-3");
    EXPECT_EQ(host::HostTimeFromLocal(t), 946684800 - 3 * 3600);
    EXPECT_EQ(host::LocalFromHostTime(946684800), (CivilTime{2000, 1, 1, 3, 0, 0}));
    EXPECT_NEAR(double(host::HostLocalSecondsNow() - std::time(nullptr)), 3 * 3600, 5);
  }
}

// The kept zone rule must answer as the C library does, call by call, over a whole year and at
// every quarter of an hour around the changes of summer time, where the offset changes under it.
TEST(DosDateTimeTest, KeptZoneRuleAnswersAsTheLibraryDoesAcrossSummerTimeChanges) {
  struct Zone {
    const char* rule;
    int64_t changes[2];  // host times of the year's two changes, 2005
  };
  const Zone zones[] = {
      {"UTC0", {1111885200, 1130634000}},
      {"<+03>-3", {1111885200, 1130634000}},
      {"CET-1CEST,M3.5.0,M10.5.0/3", {1111885200, 1130634000}},
      {"EST5EDT,M4.1.0,M10.5.0", {1112511600, 1130652000}},
      {"<+1030>-10:30<+11>-11,M10.5.0,M3.5.0", {1111852800, 1130599800}},
  };
  for (const Zone& z : zones) {
    SCOPED_TRACE(z.rule);
    ZoneScope scope(z.rule);
    host::LocalZone kept;
    std::vector<int64_t> times;
    for (int64_t t = 1104537600; t < 1136073600; t += 7 * 3600 + 13 * 60 + 17) times.push_back(t);
    for (int64_t change : z.changes) {
      for (int64_t t = change - 30 * 3600; t <= change + 30 * 3600; t += 900) times.push_back(t);
    }
    for (int64_t t : times) {
      ASSERT_EQ(kept.LocalFromHostTime(std::time_t(t)), host::LocalFromHostTime(std::time_t(t)))
          << t;
      CivilTime local = host::CivilFromLocalSeconds(t);
      ASSERT_EQ(kept.HostTimeFromLocal(local), host::HostTimeFromLocal(local)) << t;
    }
  }
}

}  // namespace
