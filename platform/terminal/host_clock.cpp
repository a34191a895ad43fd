// SPDX-License-Identifier: MIT
#include "platform/terminal/host_clock.h"

#include <time.h>

namespace terminal {
namespace {

constexpr int64_t kSecondNs = 1'000'000'000;

int64_t Nanoseconds(const timespec& time) {
  return int64_t(time.tv_sec) * kSecondNs + time.tv_nsec;
}

}  // namespace

int64_t SystemHostClock::SteadyNs() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return Nanoseconds(now);
}

int64_t SystemHostClock::LocalNs() {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  int64_t local_seconds = host::LocalSecondsFromCivil(zone_.LocalFromHostTime(now.tv_sec));
  return local_seconds * kSecondNs + now.tv_nsec;
}

int SystemHostClock::Wait(pollfd* input, int64_t timeout_ns) {
  timespec timeout{time_t(timeout_ns / kSecondNs), long(timeout_ns % kSecondNs)};
  return ::ppoll(input, input ? 1 : 0, &timeout, nullptr);
}

}  // namespace terminal
