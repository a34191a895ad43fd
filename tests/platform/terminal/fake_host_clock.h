// SPDX-License-Identifier: MIT
// A host whose clocks a test moves: its time passes only while the front end sleeps, or when the
// test makes it stall, suspend or change its time, so none of it is waited for.
#pragma once

#include <cstdint>

#include "platform/terminal/host_clock.h"

namespace terminal_test {

class FakeHostClock : public terminal::HostClock {
 public:
  explicit FakeHostClock(int64_t local_ns) : local_ns_(local_ns) {}

  int64_t SteadyNs() override { return steady_ns_; }
  int64_t LocalNs() override { return local_ns_; }
  int Wait(pollfd*, int64_t timeout_ns) override {
    Pass(timeout_ns);
    return 0;
  }

  // Time passes on both clocks, the PC's emulation standing still: a stopped process, a host
  // too busy to run it.
  void Pass(int64_t ns) {
    steady_ns_ += ns;
    local_ns_ += ns;
  }
  // The wall clock alone moves: a suspended machine (the steady clock stands still meanwhile), an
  // NTP step, a change of the zone's offset.
  void Shift(int64_t ns) { local_ns_ += ns; }

 private:
  int64_t steady_ns_ = 0;
  int64_t local_ns_;
};

}  // namespace terminal_test
