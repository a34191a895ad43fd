// SPDX-License-Identifier: MIT
// The box's capture source run for its levels alone: frames are taken at the pace of the wall
// clock, as the box takes them, so the lines' levels and VOX states are the ones the recorder
// would see with the same settings. The level shown is the loudest since the last look, so that
// a syllable between two redraws is not missed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/linebox/capture_lines.h"
#include "platform/linebox/capture_settings.h"
#include "tools/level_meter_view.h"

namespace tools {

class LevelMeter {
 public:
  // `capture` has been through ResolveCapture.
  explicit LevelMeter(const linebox::CaptureSettings& capture);

  // Takes every frame due by `elapsed_ns` since the meter started.
  void Advance(int64_t elapsed_ns);
  // The lines as they are now, with their loudest levels since the last look.
  MeterView Look();

 private:
  std::string device_;
  linebox::CaptureLines capture_;
  int64_t next_frame_ = 0;
  std::vector<double> loudest_dbfs_;
};

}  // namespace tools
