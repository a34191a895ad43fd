// SPDX-License-Identifier: MIT
// The host's clocks as the front end reads them, and its way of waiting on them: a steady clock
// to pace the emulated PC by, the host's local civil time for the PC's clock to keep to, and a
// wait for input that a key, a signal or the time given ends. A test puts its own clock in place
// to make the host stall, sleep through an hour or change its time, without waiting for any of it.
#pragma once

#include <poll.h>

#include <cstdint>

#include "platform/host/dos_datetime.h"

namespace terminal {

class HostClock {
 public:
  virtual ~HostClock() = default;
  // Runs only forward, at the host's rate, and stands still while the host is suspended.
  virtual int64_t SteadyNs() = 0;
  // The host's wall clock as local civil time, its zone's rule applied: nanoseconds from
  // 1970-01-01 00:00 local, as the PC counts its own.
  virtual int64_t LocalNs() = 0;
  // Waits up to `timeout_ns` for `input` (nullptr: nothing to wait for) as ppoll does: the number
  // of descriptors ready, 0 when the time ran out, -1 with errno set (EINTR: a signal came).
  virtual int Wait(pollfd* input, int64_t timeout_ns) = 0;
};

// The host's own: CLOCK_MONOTONIC, CLOCK_REALTIME through a cached zone rule, ppoll.
class SystemHostClock : public HostClock {
 public:
  int64_t SteadyNs() override;
  int64_t LocalNs() override;
  int Wait(pollfd* input, int64_t timeout_ns) override;

 private:
  host::LocalZone zone_;
};

}  // namespace terminal
