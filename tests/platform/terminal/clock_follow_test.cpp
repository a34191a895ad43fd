// SPDX-License-Identifier: MIT
// The PC's date and time keep to the host's local time in realtime: a stall is caught up or set
// over, a suspended machine, an NTP step and daylight saving reach DOS as a set time, a small
// drift is taken up without one; a PC with a clock of its own is left alone.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/host/dos_datetime.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "platform/pc/pit.h"
#include "platform/terminal/front_end.h"
#include "tests/platform/dos/dos_fixture.h"
#include "tests/platform/terminal/fake_host_clock.h"

namespace {

using dos_test::LocalSeconds;
using terminal::FrontEnd;
using terminal::Speed;

constexpr int64_t kSecondNs = 1'000'000'000;
constexpr int64_t kHourNs = 3600 * kSecondNs;
// The emulated clock is paced to a turn of the front end either side of the wall clock; DOS
// reads it to the hundredth.
constexpr int64_t kToleranceNs = FrontEnd::kLongestTurnNs + FrontEnd::kTickNs + 10'000'000;
// The host starts part way through a second, as it does.
constexpr int64_t kHostFractionNs = 300'000'000;

class ClockFollowTest : public dos_test::DosTest {
 protected:
  explicit ClockFollowTest(int64_t start = LocalSeconds(2005, 3, 7, 9, 4, 5))
      : DosTest(start), host(start * kSecondNs + kHostFractionNs) {
    options.speed = Speed::kRealtime;
    options.follow_host_clock = true;
    options.host_clock = &host;
  }
  void StartFrontEnd() {
    front_end = std::make_unique<FrontEnd>(machine, options);
    front_end->Start();
  }
  // The PC's local time as DOS gives it to a program, in nanoseconds.
  int64_t DosLocalNs() {
    dos::Date date;
    dos::Time time;
    dos::GetDate(date);
    dos::GetTime(time);
    int64_t seconds = host::LocalSecondsFromCivil(
        {date.year, date.month, date.day, time.hour, time.minute, time.second});
    return seconds * kSecondNs + time.hundredths * 10'000'000;
  }
  int64_t DosBehindHostNs() { return host.LocalNs() - DosLocalNs(); }
  uint32_t BiosTicks() {
    return uint32_t(pc::PeekWord(bios::kDataSegment, bios::kTickCount)) |
           uint32_t(pc::PeekWord(bios::kDataSegment, bios::kTickCount + 2)) << 16;
  }
  // The BIOS tick count the host's time of day makes.
  uint32_t HostTicks() {
    int64_t of_day_ns = host.LocalNs() % (86400 * kSecondNs);
    return uint32_t(double(of_day_ns) / kSecondNs * pc::Pit::kInputHz / pc::Pit::kBiosDivisor);
  }

  terminal_test::FakeHostClock host;
  terminal::FrontEndOptions options;
  std::unique_ptr<FrontEnd> front_end;
};

TEST_F(ClockFollowTest, StartsOnTheHostsTimeToTheHundredth) {
  StartFrontEnd();
  RunFor(2);
  EXPECT_LE(std::llabs(DosBehindHostNs()), kToleranceNs);
}

// A stall within the catch-up limit is run through fast: no set time, every emulated interval
// whole, and the clock back on the host's.
TEST_F(ClockFollowTest, ShortStallIsCaughtUpWithoutASetTime) {
  StartFrontEnd();
  RunFor(3);
  const int64_t start_local_seconds = machine.StartLocalSeconds();
  const int64_t stall_ns = terminal::ClockFollower::kCatchUpLimitNs * 3 / 4;
  host.Pass(stall_ns);
  const int64_t wall_after_stall_ns = host.SteadyNs();
  RunFor(3);
  EXPECT_EQ(machine.StartLocalSeconds(), start_local_seconds);
  EXPECT_LE(std::llabs(DosBehindHostNs()), kToleranceNs);
  // The three emulated seconds took three less the stall on the wall clock.
  EXPECT_NEAR(double(host.SteadyNs() - wall_after_stall_ns), double(3 * kSecondNs - stall_ns),
              double(kToleranceNs));
}

struct HostChange {
  const char* name;
  int64_t passed_ns;   // the steady clock and the wall clock ran on: a stopped process
  int64_t shifted_ns;  // the wall clock alone moved
  int64_t set_seconds;
};

class ClockFollowChange : public ClockFollowTest,
                          public ::testing::WithParamInterface<HostChange> {};

// The change reaches DOS as a set time by whole seconds (the rest taken up by pacing), the BIOS
// tick count with it, and no emulated second of it is replayed: two emulated seconds after it the
// PC reads the host's time.
TEST_P(ClockFollowChange, ReachesDosAsASetTime) {
  const HostChange& change = GetParam();
  StartFrontEnd();
  RunFor(2);
  const int64_t start_local_seconds = machine.StartLocalSeconds();
  host.Pass(change.passed_ns);
  host.Shift(change.shifted_ns);
  const int64_t turns_before = front_end->TurnsTaken();
  RunFor(2);
  EXPECT_EQ(machine.StartLocalSeconds() - start_local_seconds, change.set_seconds);
  EXPECT_LE(std::llabs(DosBehindHostNs()), kToleranceNs);
  EXPECT_NEAR(double(BiosTicks()), double(HostTicks()), 3);
  EXPECT_LE(front_end->TurnsTaken() - turns_before, 2 * 2 * 10 + 5);  // a turn per 100 ms, paced
}

INSTANTIATE_TEST_SUITE_P(
    Host, ClockFollowChange,
    ::testing::Values(HostChange{"StoppedFiveSeconds", 5 * kSecondNs, 0, 5},
                      HostChange{"SuspendedAnHour", 0, kHourNs, 3600},
                      HostChange{"SummerTimeBegins", 0, kHourNs, 3600},
                      HostChange{"SummerTimeEnds", 0, -kHourNs, -3600},
                      HostChange{"NtpStepsOn", 0, 3 * kSecondNs + 200'000'000, 3},
                      HostChange{"NtpStepsBack", 0, -2 * kSecondNs - 300'000'000, -2}),
    [](const auto& info) { return std::string(info.param.name); });

// The steady clock's drift against a slewing NTP: taken up by pacing, never a set time.
TEST_F(ClockFollowTest, SmallDriftIsTakenUpWithoutASetTime) {
  for (int64_t drift_ns : {int64_t(400'000'000), int64_t(-400'000'000), int64_t(900'000)}) {
    SCOPED_TRACE(drift_ns);
    StartFrontEnd();
    RunFor(2);
    const int64_t start_local_seconds = machine.StartLocalSeconds();
    host.Shift(drift_ns);
    RunFor(2);
    EXPECT_EQ(machine.StartLocalSeconds(), start_local_seconds);
    EXPECT_LE(std::llabs(DosBehindHostNs()), kToleranceNs);
  }
}

class ClockFollowAcrossMidnight : public ClockFollowTest,
                                  public ::testing::WithParamInterface<bool> {
 protected:
  ClockFollowAcrossMidnight() : ClockFollowTest(LocalSeconds(2024, 2, 28, 23, 30, 0)) {}
};

// Away across midnight, by a stopped process or a suspended machine: the date moves on with the
// time, the tick count is the new day's and the midnight flag is not left for DOS to count again.
TEST_P(ClockFollowAcrossMidnight, DateMovesOnWithTheTime) {
  const bool suspended = GetParam();
  StartFrontEnd();
  RunFor(2);
  suspended ? host.Shift(kHourNs) : host.Pass(kHourNs);
  RunFor(2);
  dos::Date date;
  dos::GetDate(date);
  EXPECT_EQ(date.year * 10000 + date.month * 100 + date.day, 2024'02'29);
  EXPECT_LE(std::llabs(DosBehindHostNs()), kToleranceNs);
  EXPECT_NEAR(double(BiosTicks()), double(HostTicks()), 3);
  EXPECT_EQ(pc::PeekByte(bios::kDataSegment, bios::kMidnightFlag), 0);
}

INSTANTIATE_TEST_SUITE_P(Host, ClockFollowAcrossMidnight, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Suspended" : "Stopped"; });

struct OwnClock {
  const char* name;
  Speed speed;
  bool follow_host_clock;
};

class ClockOfItsOwn : public ClockFollowTest, public ::testing::WithParamInterface<OwnClock> {};

// A fixed start (tests, PC_CLOCK) or full speed: the PC's clock runs from where it started,
// whatever the host's does.
TEST_P(ClockOfItsOwn, IsLeftAlone) {
  options.speed = GetParam().speed;
  options.follow_host_clock = GetParam().follow_host_clock;
  const int64_t start_local_seconds = machine.StartLocalSeconds();
  StartFrontEnd();
  RunFor(1);
  host.Shift(kHourNs);
  RunFor(2);
  EXPECT_EQ(machine.StartLocalSeconds(), start_local_seconds);
}

INSTANTIATE_TEST_SUITE_P(Pc, ClockOfItsOwn,
                         ::testing::Values(OwnClock{"FixedStart", Speed::kRealtime, false},
                                           OwnClock{"FullSpeed", Speed::kMax, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The host's own clock: its local time is UTC moved by the zone's offset.
TEST(SystemHostClock, LocalTimeIsUtcMovedByTheZone) {
  const char* saved = std::getenv("TZ");
  std::string saved_zone = saved ? saved : "";
  for (auto [zone, offset_hours] : {std::pair{"UTC0", 0}, {"XYZ-3", 3}, {"ABC5", -5}}) {
    SCOPED_TRACE(zone);
    ::setenv("TZ", zone, 1);
    ::tzset();
    terminal::SystemHostClock clock;
    timespec utc;
    ::clock_gettime(CLOCK_REALTIME, &utc);
    int64_t utc_ns = int64_t(utc.tv_sec) * kSecondNs + utc.tv_nsec;
    EXPECT_NEAR(double(clock.LocalNs() - utc_ns) / kSecondNs, offset_hours * 3600.0, 1.0);
  }
  saved ? ::setenv("TZ", saved_zone.c_str(), 1) : ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
