// SPDX-License-Identifier: MIT
#include "platform/mci/private/playout.h"

#include <algorithm>

namespace mci {
namespace {

constexpr int64_t kNsPerUs = 1'000;
constexpr int64_t kNsPerSecond = 1'000'000'000;
// Beyond what was still queued when the stream ended: the server's timing reports come a few
// tens of milliseconds apart.
constexpr int64_t kLateServerMarginNs = 250'000'000;

}  // namespace

int64_t Playout::NsOf(int64_t bytes) const {
  return bytes_per_second_ <= 0 ? 0 : bytes * kNsPerSecond / bytes_per_second_;
}

int64_t Playout::HeardNs(int64_t played_us, int64_t delivered_bytes) const {
  return std::clamp<int64_t>(played_us * kNsPerUs, 0, NsOf(delivered_bytes));
}

void Playout::SourceEnded(int64_t now_ns, int64_t played_us, int64_t delivered_bytes) {
  total_bytes_ = delivered_bytes;
  const int64_t queued_ns = NsOf(delivered_bytes) - HeardNs(played_us, delivered_bytes);
  give_up_ns_ = now_ns + queued_ns + kLateServerMarginNs;
}

bool Playout::AllHeard(int64_t now_ns, int64_t played_us) const {
  if (!SourceHasEnded()) return false;
  return HeardNs(played_us, total_bytes_) >= NsOf(total_bytes_) || now_ns >= give_up_ns_;
}

}  // namespace mci
