// SPDX-License-Identifier: MIT
// INT 21h 2Ah/2Ch: DOS keeps the date and time from the machine's clock.
#include "platform/dos/dos.h"
#include "platform/dos/private/kernel_state.h"
#include "platform/pc/cost_model.h"

namespace dos {

void GetDate(Date& date) {
  Kernel::State& state = EnterDos(pc::cost::kDosClockNs);
  host::CivilTime now = host::CivilFromLocalSeconds(LocalSecondsNow(state.machine));
  date.year = uint16_t(now.year);
  date.month = uint16_t(now.month);
  date.day = uint16_t(now.day);
  date.day_of_week = uint16_t(host::DayOfWeek(now.year, now.month, now.day));
}

void GetTime(Time& time) {
  Kernel::State& state = EnterDos(pc::cost::kDosClockNs);
  host::CivilTime now = host::CivilFromLocalSeconds(LocalSecondsNow(state.machine));
  time.hour = uint16_t(now.hour);
  time.minute = uint16_t(now.minute);
  time.second = uint16_t(now.second);
  time.hundredths = uint16_t(state.machine.NowNs() % 1'000'000'000 / 10'000'000);
}

}  // namespace dos
