// SPDX-License-Identifier: MIT
#include "tools/level_meter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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

LevelMeter::LevelMeter(const linebox::CaptureSettings& capture, std::string source)
    : source_(std::move(source)),
      capture_(capture),
      loudest_dbfs_(capture.lines.size(), kNoLevel),
      floors_(capture.lines.size()) {
  capture_.Start();
}

void LevelMeter::Advance(int64_t elapsed_ns) {
  const int64_t due = FramesDue(elapsed_ns);
  linebox::FrameSamples frame;
  for (; next_frame_ < due; ++next_frame_) {
    capture_.TakeFrame(next_frame_, frame);
    // A device awaited at the start gives the lines their number once it opens.
    loudest_dbfs_.resize(size_t(capture_.Lines()), kNoLevel);
    floors_.resize(size_t(capture_.Lines()));
    for (int i = 0; i < capture_.Lines(); ++i) {
      loudest_dbfs_[size_t(i)] = std::max(loudest_dbfs_[size_t(i)], capture_.LevelDbfs(i));
    }
    // A failed device gives no levels, and silence while it is away is no floor of the line.
    if (capture_.Working()) TakeLevels();
  }
}

// A span's level is the mean of its frames' levels taken as powers: the VOX's level is a mean
// square over 20 ms, so the mean over the span's frames is the span's mean square.
void LevelMeter::TakeLevels() {
  for (size_t i = 0; i < floors_.size(); ++i) {
    Floor& floor = floors_[i];
    floor.span_power += std::pow(10, capture_.LevelDbfs(int(i)) / 10);
    if (++floor.span_frames < kSpanFrames) continue;
    const auto level = float(10 * std::log10(floor.span_power / kSpanFrames));
    if (floor.spans_dbfs.size() < size_t(kFloorSpans)) {
      floor.spans_dbfs.push_back(level);
    } else {
      floor.spans_dbfs[floor.next] = level;
    }
    floor.next = (floor.next + 1) % size_t(kFloorSpans);
    floor.span_power = 0;
    floor.span_frames = 0;
  }
}

std::optional<double> LevelMeter::FloorDbfs(const Floor& floor) const {
  if (floor.spans_dbfs.empty()) return std::nullopt;
  std::vector<float> spans = floor.spans_dbfs;
  const auto at = spans.begin() + std::ptrdiff_t(spans.size() * kFloorPercent / 100);
  std::nth_element(spans.begin(), at, spans.end());
  return double(*at);
}

std::vector<LineFigures> LevelMeter::Figures() const {
  std::vector<LineFigures> figures;
  for (int i = 0; i < capture_.Lines(); ++i) {
    figures.push_back(
        {FloorDbfs(floors_[size_t(i)]), capture_.PeakDbfs(i), capture_.ClippedSamples(i)});
  }
  return figures;
}

MeterView LevelMeter::Look() {
  MeterView view;
  view.device = source_;
  view.description = capture_.DeviceDescription();
  if (!capture_.Working()) view.fault = capture_.LastFault();
  const std::vector<LineFigures> figures = Figures();
  for (int i = 0; i < capture_.Lines(); ++i) {
    double& loudest = loudest_dbfs_[size_t(i)];
    const double level = loudest == kNoLevel ? capture_.LevelDbfs(i) : loudest;
    view.lines.push_back(
        {level, capture_.ThresholdDbfs(i), capture_.Active(i), figures[size_t(i)]});
    loudest = kNoLevel;
  }
  return view;
}

}  // namespace tools
