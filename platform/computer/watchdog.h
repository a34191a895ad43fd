// SPDX-License-Identifier: MIT
// The service manager's watchdog (systemd's notification protocol, through libsystemd): READY=1
// at the first pass of the recorder's main loop, WATCHDOG=1 at later passes, at most once in half
// the watchdog's time (WATCHDOG_USEC) of the host's clock, or every few seconds without one, and
// STOPPING=1 when the program ends itself. A main loop that stops passing sends nothing more, so
// the service manager sees a recorder that hangs although its PC runs on. Without NOTIFY_SOCKET
// (not started by a service manager) it does nothing.
#pragma once

#include <cstdint>
#include <functional>

namespace computer {

class DosComputer;

// Nanoseconds of a host clock that only moves forward.
using HostClock = std::function<int64_t()>;
int64_t HostMonotonicNs();

class Watchdog {
 public:
  static constexpr int64_t kIntervalWithoutWatchdogNs = 5'000'000'000;

  // Listens to `computer` (its main-loop passes and its end) until the program has ended.
  explicit Watchdog(DosComputer& computer, HostClock clock = HostMonotonicNs);
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  bool Active() const { return active_; }

 private:
  void Pass();
  void Notify(const char* state);

  HostClock clock_;
  bool active_ = false;
  bool ready_sent_ = false;
  int64_t interval_ns_ = kIntervalWithoutWatchdogNs;
  int64_t last_sent_ns_ = 0;
};

}  // namespace computer
