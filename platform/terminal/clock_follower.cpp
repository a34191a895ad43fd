// SPDX-License-Identifier: MIT
#include "platform/terminal/clock_follower.h"

namespace terminal {
namespace {

// Whole seconds nearest to `ns`, halves away from zero.
int64_t NearestSeconds(int64_t ns) {
  constexpr int64_t kHalf = ClockFollower::kSecondNs / 2;
  return (ns >= 0 ? ns + kHalf : ns - kHalf) / ClockFollower::kSecondNs;
}

}  // namespace

void ClockFollower::Anchor(int64_t wall_ns, int64_t virtual_ns) {
  base_wall_ns_ = wall_ns;
  base_virtual_ns_ = virtual_ns;
}

int64_t ClockFollower::LeadNs(int64_t virtual_ns, int64_t wall_ns) const {
  return (virtual_ns - base_virtual_ns_) - (wall_ns - base_wall_ns_);
}

int64_t ClockFollower::Follow(int64_t wall_ns, int64_t host_local_ns, int64_t virtual_ns,
                              int64_t start_local_seconds) {
  if (-LeadNs(virtual_ns, wall_ns) > kCatchUpLimitNs) Anchor(wall_ns, virtual_ns);
  int64_t due_ns = base_virtual_ns_ + (wall_ns - base_wall_ns_);
  int64_t behind_ns = host_local_ns - (start_local_seconds * kSecondNs + due_ns);
  int64_t set_seconds = 0;
  if (behind_ns >= kStepThresholdNs || behind_ns <= -kStepThresholdNs) {
    set_seconds = NearestSeconds(behind_ns);
  }
  base_virtual_ns_ += behind_ns - set_seconds * kSecondNs;
  return set_seconds;
}

}  // namespace terminal
