// SPDX-License-Identifier: MIT
// Where the emulated clock is due by the host's steady clock, and how the PC's own clock is kept
// to the host's local civil time for years.
//
// The emulated nanoseconds are the PC's timer: they only ever run on, and a recording's length
// and every interval the program measures are made of them. The PC's local time is those
// nanoseconds on top of a local base that a set time moves, as on a DOS machine whose date and
// time are set. Keeping to the host is therefore two things:
//  - The pacing anchor: the emulated time due at a given steady host time. An emulation that
//    falls behind it (a loaded host, a stopped process) runs as fast as it can until it is back,
//    up to kCatchUpLimitNs. That loses nothing (the box's and the capture device's buffers hold
//    what came meanwhile) and keeps every interval whole. Past it the host was away, what the
//    lines said meanwhile is lost whatever is done, and replaying it would write seconds to hours
//    of made-up time into the recordings and keep the PC busy meanwhile: the anchor is moved to
//    where the emulation is and the rest becomes a set time.
//  - The local base: once a second the host's local time is compared with the PC's local time
//    where the anchor has it due. A difference under kStepThresholdNs (the steady clock's drift
//    against a slewing NTP, a start part way through a second) moves the anchor, so the emulation
//    runs that little faster or waits that little longer and its clock never jumps; a difference
//    past it (a suspended machine, an NTP step, daylight saving, what a long stall left) sets the
//    PC's clock by whole seconds, and the rest under a second is taken up by the anchor.
#pragma once

#include <cstdint>

namespace terminal {

class ClockFollower {
 public:
  static constexpr int64_t kSecondNs = 1'000'000'000;
  static constexpr int64_t kCatchUpLimitNs = 2 * kSecondNs;
  static constexpr int64_t kStepThresholdNs = kSecondNs;
  static constexpr int64_t kCheckIntervalNs = kSecondNs;

  // The emulated clock reading `virtual_ns` is due at the steady host time `wall_ns`.
  void Anchor(int64_t wall_ns, int64_t virtual_ns);
  // How far the emulated clock at `virtual_ns` is ahead of where the anchor has it due at
  // `wall_ns`; negative when it is behind.
  int64_t LeadNs(int64_t virtual_ns, int64_t wall_ns) const;
  // Compares the host's local time `host_local_ns`, read at `wall_ns`, with the PC's, whose local
  // base is `start_local_seconds` and whose emulation has reached `virtual_ns`. Returns the whole
  // seconds to set the PC's clock on by (negative: back; 0: no set time), and moves the anchor
  // so that the rest is taken up by pacing.
  int64_t Follow(int64_t wall_ns, int64_t host_local_ns, int64_t virtual_ns,
                 int64_t start_local_seconds);

 private:
  int64_t base_wall_ns_ = 0;
  int64_t base_virtual_ns_ = 0;
};

}  // namespace terminal
