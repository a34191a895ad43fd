// SPDX-License-Identifier: MIT
// The box's capture source run for its levels alone: frames are taken at the pace of the wall
// clock, as the box takes them, so the lines' levels and VOX states are the ones the recorder
// would see with the same settings. The level shown is the loudest since the last look, so that
// a syllable between two redraws is not missed. Beside it, each line's figures for setting it
// up: the idle floor of the last minute, and the peak and the clipped samples since the start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linebox/capture_lines.h"
#include "platform/linebox/capture_settings.h"
#include "tools/level_meter_table.h"
#include "tools/level_meter_view.h"

namespace tools {

class LevelMeter {
 public:
  // The floor is taken from levels over 100 ms spans of the box's frames, a minute of them.
  static constexpr int kSpanFrames = 56;
  static constexpr int kFloorSpans = 600;
  static constexpr int kFloorPercent = 10;

  // `capture` has been through ResolveCapture; `source` is LINEBOX as given ("alsa:hw:1").
  LevelMeter(const linebox::CaptureSettings& capture, std::string source);

  // Takes every frame due by `elapsed_ns` since the meter started.
  void Advance(int64_t elapsed_ns);
  // The lines as they are now, with their loudest levels since the last look.
  MeterView Look();
  std::vector<LineFigures> Figures() const;
  const std::string& Source() const { return source_; }
  std::string Description() const { return capture_.DeviceDescription(); }
  // Whether the device has failed since the start, and why it last did.
  bool EverFailed() const { return capture_.Counts().failures > 0; }
  const std::string& LastFault() const { return capture_.LastFault(); }

 private:
  struct Floor {
    double span_power = 0;  // of the span being taken, summed over its frames
    int span_frames = 0;
    std::vector<float> spans_dbfs;  // the last kFloorSpans, a ring
    size_t next = 0;
  };

  void TakeLevels();
  std::optional<double> FloorDbfs(const Floor& floor) const;

  std::string source_;
  linebox::CaptureLines capture_;
  int64_t next_frame_ = 0;
  std::vector<double> loudest_dbfs_;
  std::vector<Floor> floors_;
};

}  // namespace tools
