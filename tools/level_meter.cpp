// SPDX-License-Identifier: MIT
#include "tools/level_meter.h"

#include <algorithm>
#include <limits>

#include "platform/linebox/frame_format.h"

namespace tools {
namespace {

constexpr double kNoLevel = -std::numeric_limits<double>::infinity();

// Frames of the box due in the first `elapsed_ns`.
int64_t FramesDue(int64_t elapsed_ns) {
  const int64_t frame_rate_num = linebox::kSampleRateHz;
  const int64_t frame_rate_den = linebox::kSamplesPerLinePerFrame * linebox::kNsPerSecond;
  return elapsed_ns / frame_rate_den * frame_rate_num +
         elapsed_ns % frame_rate_den * frame_rate_num / frame_rate_den;
}

}  // namespace

LevelMeter::LevelMeter(const linebox::CaptureSettings& capture)
    : device_(capture.device), capture_(capture), loudest_dbfs_(capture.lines.size(), kNoLevel) {
  capture_.Start();
}

void LevelMeter::Advance(int64_t elapsed_ns) {
  const int64_t due = FramesDue(elapsed_ns);
  linebox::FrameSamples frame;
  for (; next_frame_ < due; ++next_frame_) {
    capture_.TakeFrame(next_frame_, frame);
    for (int i = 0; i < capture_.Lines(); ++i) {
      loudest_dbfs_[size_t(i)] = std::max(loudest_dbfs_[size_t(i)], capture_.LevelDbfs(i));
    }
  }
}

MeterView LevelMeter::Look() {
  MeterView view;
  view.device = device_;
  view.description = capture_.DeviceDescription();
  if (!capture_.Working()) view.fault = capture_.LastFault();
  for (int i = 0; i < capture_.Lines(); ++i) {
    double& loudest = loudest_dbfs_[size_t(i)];
    const double level = loudest == kNoLevel ? capture_.LevelDbfs(i) : loudest;
    view.lines.push_back({level, capture_.ThresholdDbfs(i), capture_.Active(i)});
    loudest = kNoLevel;
  }
  return view;
}

}  // namespace tools
