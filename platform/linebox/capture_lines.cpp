// SPDX-License-Identifier: MIT
#include "platform/linebox/capture_lines.h"

#include <algorithm>
#include <cmath>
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
// Ratio steering: the trim follows the input buffer's fill, averaged over a fifth of a second
// of frames, and stays within what crystals differ by.
constexpr double kFillAveraging = 0.01;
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
  overruns_before_ = counts_.overruns;
  resampler_ = std::make_unique<LineResampler>(device_->RateHz(), int(lines_.size()));
  scratch_.resize(size_t(kReadChunkFrames) * size_t(device_->Channels()));
  const bool paced = device_->PendingFrames().has_value();
  reserve_frames_ = paced ? int64_t(std::lround(kReserveS * device_->RateHz())) : 0;
  primed_ = !paced;
  average_ahead_ = double(reserve_frames_);
  trim_ = 0;
  for (Line& line : lines_) {
    line.vox.Reset();
    std::fill(line.delay.begin(), line.delay.end(), kQuietLevel);
  }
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
    if (resampler_->FramesAhead() < reserve_frames_) return;
    primed_ = true;
  }
  for (int j = 0; j < kSamplesPerLinePerFrame; ++j) {
    if (resampler_->FramesMissing(1) > 0) {
      counts_.gap_samples += uint64_t(kSamplesPerLinePerFrame - j);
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
  return true;
}

// More input in hand than the reserve means the device runs fast against the box's clock: the
// conversion takes a little more input per sample until the fill is back.
void CaptureLines::Steer() {
  if (reserve_frames_ == 0) return;
  average_ahead_ += (double(resampler_->FramesAhead()) - average_ahead_) * kFillAveraging;
  double error = (average_ahead_ - double(reserve_frames_)) / double(reserve_frames_);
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
