// SPDX-License-Identifier: MIT
// How much of a stream a sound server has really played. A sink calls the stream finished as soon
// as the stream has handed over its last frame, but the server still holds a buffer's worth then
// (PulseAudio about a tenth of a second); stopping the sink at that moment drops what is left, so
// the end of a recording is never heard. The output takes the end only when the server's playback
// clock has passed every frame it was given.
#pragma once

#include <cstdint>

namespace mci {

class Playout {
 public:
  explicit Playout(int64_t bytes_per_second) : bytes_per_second_(bytes_per_second) {}

  // What has been heard, from the server's playback time of the stream: never more than the
  // stream has handed over.
  int64_t HeardNs(int64_t played_us, int64_t delivered_bytes) const;
  // The stream has handed over its last frame; `played_us` had been heard by `now_ns`.
  void SourceEnded(int64_t now_ns, int64_t played_us, int64_t delivered_bytes);
  bool SourceHasEnded() const { return total_bytes_ >= 0; }
  // Every frame has been heard. A server whose clock stops short of the end (it lost a few
  // frames, or stopped reporting) is believed once the rest has had its time and a margin.
  bool AllHeard(int64_t now_ns, int64_t played_us) const;

 private:
  int64_t NsOf(int64_t bytes) const;

  int64_t bytes_per_second_;
  int64_t total_bytes_ = -1;
  int64_t give_up_ns_ = 0;
};

}  // namespace mci
