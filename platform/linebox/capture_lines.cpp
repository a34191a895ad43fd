// SPDX-License-Identifier: MIT
#include "platform/linebox/capture_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "platform/linebox/private/line_resampler.h"
#include "platform/linebox/private/resampler.h"

namespace linebox {
namespace {

// A sound card's period is 10 ms or so and the host may be late by as much: 40 ms of input held
// in hand keeps the lines fed through both.
constexpr double kReserveS = 0.04;
// The DC blocker's corner, far below the telephone band's 300 Hz.
constexpr double kDcCornerHz = 20;
// Ratio steering: the trim follows the lowest fill of the input buffer in each window of frames,
// averaged over a few windows, and stays within what crystals differ by. Live, the emulated PC
// runs up to a tenth of a second at a time and then waits for the wall clock, so the frames of
// a turn come at once and the fill rises and falls by a turn's input: its average says more of
// the turns than of the crystal, and its lowest point is what must not run out. A window is
// longer than a turn.
constexpr int kSteeringWindowFrames = 128;
constexpr double kFillAveraging = 0.25;
constexpr double kSteeringGain = 0.01;
constexpr double kLargestTrim = 0.002;
constexpr int kReadChunkFrames = 1024;

float DcPole() { return float(std::exp(-2 * std::numbers::pi * kDcCornerHz / kSampleRateHz)); }

}  // namespace

CaptureLines::Line::Line(const CaptureLine& settings, int rate_hz)
    : vox(settings.vox, rate_hz),
      gain(float(std::pow(10, settings.gain_db / 20))),
      delay(size_t(vox.DecisionDelaySamples()) + 1, kQuietLevel) {}

CaptureLines::CaptureLines(const CaptureSettings& capture) : capture_(capture) {
  for (const CaptureLine& line : capture_.lines) {
    lines_.emplace_back(line, kSampleRateHz);
    channel_of_line_.push_back(line.channel);
  }
  produced_.resize(lines_.size());
}

CaptureLines::~CaptureLines() = default;

void CaptureLines::Start() { Open(0); }

std::string CaptureLines::DeviceDescription() const {
  return device_ ? device_->Description() : std::string();
}

void CaptureLines::Open(int64_t sample) {
  int mapped = 0;
  for (int channel : channel_of_line_) mapped = std::max(mapped, channel + 1);
  std::string error;
  device_ = OpenerOf(capture_)(capture_.device, mapped, error);
  if (!device_ || device_->Channels() < mapped) {
    if (device_) error = "has fewer channels than mapped";
    device_.reset();
    Fail(sample, error);
    return;
  }
  ++counts_.opens;
  fed_at_sample_ = sample;
  fed_since_open_ = false;
  overruns_before_ = counts_.overruns;
  resampler_ = std::make_unique<LineResampler>(device_->RateHz(), int(lines_.size()));
  scratch_.resize(size_t(kReadChunkFrames) * size_t(device_->Channels()));
  const bool paced = device_->PendingFrames().has_value();
  reserve_frames_ = paced ? int64_t(std::lround(kReserveS * device_->RateHz())) : 0;
  Prime(sample);
  average_lowest_ = double(reserve_frames_);
  window_lowest_ = INT64_MAX;
  window_frames_ = 0;
  trim_ = 0;
  for (Line& line : lines_) {
    line.vox.Reset();
    std::fill(line.delay.begin(), line.delay.end(), kQuietLevel);
  }
}

// The lines wait for the reserve's worth of time while the input comes in, not only until the
// reserve is in hand: where the frames come in bursts, the burst that brings the reserve is also
// what the frames after it take, and the fill would run out at its end.
void CaptureLines::Prime(int64_t sample) {
  primed_ = reserve_frames_ == 0;
  primed_at_sample_ = sample + int64_t(std::lround(kReserveS * kSampleRateHz));
}

void CaptureLines::Fail(int64_t sample, const std::string& fault) {
  if (device_) counts_.overruns = overruns_before_ + device_->Overruns();
  device_.reset();
  fault_ = fault;
  ++counts_.failures;
  retry_at_sample_ = sample + kReopenPeriodSamples;
  for (Line& line : lines_) line.vox.Reset();
}

void CaptureLines::TakeFrame(int64_t k, FrameSamples& lines) {
  for (LineRun& run : lines) run.due = 0;
  const int64_t sample = k * kSamplesPerLinePerFrame;
  if (!device_ && sample >= retry_at_sample_) Open(sample);
  if (!device_ || !ReadInput(kSamplesPerLinePerFrame, sample)) return;
  if (!primed_) {
    if (sample < primed_at_sample_ || resampler_->FramesAhead() < reserve_frames_) return;
    primed_ = true;
  }
  for (int j = 0; j < kSamplesPerLinePerFrame; ++j) {
    if (resampler_->FramesMissing(1) > 0) {
      counts_.gap_samples += uint64_t(kSamplesPerLinePerFrame - j);
      // The input ran out: the reserve is gathered again before the lines go on, so that one
      // gap is not followed by a gap at every low point of the fill.
      Prime(sample);
      break;
    }
    ProduceSample(j, lines);
  }
  Steer();
}

// Reads what the next `outputs` samples need and the reserve on top; from a paced device,
// everything it has, so that its buffer never fills. False when the device has failed.
bool CaptureLines::ReadInput(int outputs, int64_t sample) {
  int64_t wanted = resampler_->FramesMissing(outputs) + reserve_frames_;
  std::optional<int64_t> pending = device_->PendingFrames();
  if (pending) wanted = std::max(wanted, *pending);
  const int channels = device_->Channels();
  while (wanted > 0) {
    std::string fault;
    int got =
        device_->Read(scratch_.data(), int(std::min<int64_t>(wanted, kReadChunkFrames)), fault);
    if (got < 0) {
      Fail(sample, fault);
      return false;
    }
    if (got == 0) break;
    resampler_->Push(scratch_.data(), got, channels, channel_of_line_.data());
    wanted -= got;
  }
  counts_.overruns = overruns_before_ + device_->Overruns();
  counts_.most_ahead = std::max(counts_.most_ahead, resampler_->FramesAhead());
  if (resampler_->FramesMissing(outputs) == 0) {
    fed_at_sample_ = sample;
    fed_since_open_ = true;
  } else if (sample - fed_at_sample_ >= (fed_since_open_ ? kStallSamples : kFirstInputSamples)) {
    Fail(sample, fed_since_open_ ? "has stopped delivering samples" : "delivers no samples");
    return false;
  }
  return true;
}

// More input in hand than the reserve means the device runs fast against the box's clock: the
// conversion takes a little more input per sample until the fill is back.
void CaptureLines::Steer() {
  if (reserve_frames_ == 0) return;
  window_lowest_ = std::min(window_lowest_, resampler_->FramesAhead());
  if (++window_frames_ < kSteeringWindowFrames) return;
  average_lowest_ += (double(window_lowest_) - average_lowest_) * kFillAveraging;
  window_lowest_ = INT64_MAX;
  window_frames_ = 0;
  double error = (average_lowest_ - double(reserve_frames_)) / double(reserve_frames_);
  trim_ = std::clamp(kSteeringGain * error, -kLargestTrim, kLargestTrim);
  resampler_->SetTrim(trim_);
}

void CaptureLines::ProduceSample(int j, FrameSamples& lines) {
  resampler_->Produce(produced_.data());
  static const float pole = DcPole();
  for (size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    const float input = produced_[i] * line.gain;
    line.dc_output = input - line.dc_input + pole * line.dc_output;
    line.dc_input = input;
    const bool active = line.vox.Take(line.dc_output);
    // The ring holds the line's last DecisionDelaySamples() + 1 samples: the slot about to be
    // overwritten is the one that old.
    const uint8_t delayed = line.delay[line.delay_at];
    line.delay[line.delay_at] = QuantizeToLine(line.dc_output);
    line.delay_at = (line.delay_at + 1) % line.delay.size();
    if (!active) continue;
    lines[i].samples[size_t(j)] = delayed;
    lines[i].due |= 1u << j;
  }
}

}  // namespace linebox
