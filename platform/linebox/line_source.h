// SPDX-License-Identifier: MIT
// Where the lines' samples come from: the calls of a script or of the demonstration, or the
// lines of a capture device. The box asks once per frame for each line's 14 sample slots and
// sends what the source fills; a slot left out of `due` is filler on the wire.
#pragma once

#include <array>
#include <cstdint>

#include "platform/linebox/frame_format.h"

namespace linebox {

struct LineRun {
  uint32_t due = 0;  // bit j: samples[j] goes out in the frame
  std::array<uint8_t, kSamplesPerLinePerFrame> samples{};
};

using FrameSamples = std::array<LineRun, kLines>;

class LineSource {
 public:
  virtual ~LineSource() = default;
  // The box has been switched on.
  virtual void Start() {}
  // The samples of frame `k`: the line's samples k * 14 to k * 14 + 13, counted from the box's
  // first frame. Called for every frame in order, faults or not: what the box does not send is
  // lost, as on the wire.
  virtual void TakeFrame(int64_t k, FrameSamples& lines) = 0;
  // The box raises interrupts and changes its status line only while its source works.
  virtual bool Working() const { return true; }
};

}  // namespace linebox
