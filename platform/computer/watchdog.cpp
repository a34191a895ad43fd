// SPDX-License-Identifier: MIT
#include "platform/computer/watchdog.h"

#include <systemd/sd-daemon.h>

#include <cstdlib>
#include <ctime>

#include "platform/computer/dos_computer.h"

namespace computer {

int64_t HostMonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

Watchdog::Watchdog(DosComputer& computer, HostClock clock) : clock_(std::move(clock)) {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  active_ = socket && socket[0] != '\0';
  if (!active_) return;
  uint64_t watchdog_usec = 0;
  if (sd_watchdog_enabled(0, &watchdog_usec) > 0 && watchdog_usec > 0) {
    interval_ns_ = int64_t(watchdog_usec) * 1000 / 2;
  }
  computer.OnMainLoopPass([this] { Pass(); });
  computer.Events().Subscribe([this](const Event& event) {
    if (event.name == "end" && event.Field("cause") != "power_off") Notify("STOPPING=1");
  });
}

void Watchdog::Notify(const char* state) {
  // A manager that cannot be told is no reason to stop recording: the result is not checked.
  (void)sd_notify(0, state);
  last_sent_ns_ = clock_();
}

void Watchdog::Pass() {
  if (!ready_sent_) {
    ready_sent_ = true;
    Notify("READY=1");
    return;
  }
  if (clock_() - last_sent_ns_ >= interval_ns_) Notify("WATCHDOG=1");
}

}  // namespace computer
