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
// A host that stalls (swapped out, stopped, starved of the CPU) longer than the emulation
// catches up leaves the device's backlog in hand; the steering would take hours to work it off
// at the trims it allows. A fill of a tenth of a second above the steered one is far beyond
// what crystals make of it; held for about a second without falling, it is a backlog. After a
// shorter stall the emulation catches up at speed: the fill falls then, by most of a window's
// input each window.
constexpr double kBacklogS = 0.1;
constexpr int kBacklogWindows = 4;
constexpr int kFallingShare = 4;  // falling: by more than a quarter of a window's input

// The automatic gain brings a call's speech to this level (dBFS, a full-scale sine's mean
// square at 0): that of ordinary speech from a line tap, with the 12 to 15 dB by which speech's
// peaks stand above it still inside the line's range.
constexpr double kAgcTargetDbfs = -20;
// Slow, as a listener hears level: the speech's level over about a second of sounding samples;
// the gain rises over three seconds and falls over one, and a peak that would clip brings it
// down at once.
constexpr double kSpeechLevelS = 1;
constexpr double kGainRiseS = 3;
constexpr double kGainFallS = 1;
constexpr float kAgcPeak = 0.98f;
// QuantizeToLine's range: past it the 8-bit line holds 0 or 255, whatever the sound was.
constexpr float kLineHighest = 127.5f / 128;
constexpr float kLineLowest = -128.5f / 128;

float DcPole() { return float(std::exp(-2 * std::numbers::pi * kDcCornerHz / kSampleRateHz)); }

float Smoothing(double seconds) { return float(1 - std::exp(-1 / (seconds * kSampleRateHz))); }

double Dbfs(double amplitude) { return 20 * std::log10(std::max(amplitude, 1e-6)); }

}  // namespace

CaptureLines::Line::Line(const CaptureLine& settings, int rate_hz)
    : vox(settings.vox, rate_hz),
      gain(settings.agc ? 1.0f : float(std::pow(10, settings.gain_db / 20))),
      agc(settings.agc),
      agc_ceiling(float(std::pow(10, settings.gain_db / 20))),
      delay(size_t(vox.DecisionDelaySamples()) + 1, kQuietLevel) {}

// The gain moves only while the line sounds: between words, and while the VOX is closed, it
// stays where the speech left it, so the noise of a pause is never brought up to a speech's
// level. The speech's level is the average of what has been heard, however little of it yet.
float CaptureLines::Line::Controlled(float sample, bool sounding) {
  if (sounding) {
    static const float level_smoothing = Smoothing(kSpeechLevelS);
    static const float rise = Smoothing(kGainRiseS);
    static const float fall = Smoothing(kGainFallS);
    static const float target_power = float(std::pow(10, kAgcTargetDbfs / 10) / 2);
    speech_power += (sample * sample - speech_power) * level_smoothing;
    speech_weight += (1 - speech_weight) * level_smoothing;
    const float wanted =
        std::clamp(std::sqrt(target_power * speech_weight / speech_power), 1.0f, agc_ceiling);
    agc_gain += (wanted - agc_gain) * (wanted > agc_gain ? rise : fall);
    const float size = std::abs(sample);
    if (size * agc_gain > kAgcPeak) agc_gain = std::max(1.0f, kAgcPeak / size);
  }
  return sample * agc_gain;
}

void CaptureLines::Line::Measure(float sample) {
  peak = std::max(peak, std::abs(sample));
  if (sample >= kLineHighest || sample < kLineLowest) ++clipped;
}

double CaptureLines::PeakDbfs(int line) const { return Dbfs(lines_[size_t(line)].peak); }

double CaptureLines::AgcGainDb(int line) const { return Dbfs(lines_[size_t(line)].agc_gain); }

CaptureLines::CaptureLines(const CaptureSettings& capture) : capture_(capture) {
  if (!capture_.lines.empty()) TakeLines();
}

CaptureLines::~CaptureLines() = default;

void CaptureLines::Start() { Open(0); }

std::string CaptureLines::DeviceDescription() const {
  return device_ ? device_->Description() : std::string();
}

std::string CaptureLines::FaultReason() const {
  if (device_ || reason_.empty()) return {};
  return capture_.noun + " '" + capture_.device + "' " + reason_;
}

void CaptureLines::TakeLines() {
  for (const CaptureLine& line : capture_.lines) {
    lines_.emplace_back(line, kSampleRateHz);
    channel_of_line_.push_back(line.channel);
  }
  produced_.resize(lines_.size());
}

void CaptureLines::Open(int64_t sample) {
  int mapped = MappedChannels(capture_);
  for (int channel : channel_of_line_) mapped = std::max(mapped, channel + 1);
  std::string error;
  device_ = OpenerOf(capture_)(capture_.device, mapped, error);
  if (device_ && device_->Channels() < mapped) error = "has fewer channels than mapped";
  // A device awaited since the start gives the lines their number and settings only now: the
  // start has passed, so what does not fit it is a failure of the box, tried again as any.
  if (device_ && error.empty() && lines_.empty() &&
      !ResolveLines(capture_, device_->Channels(), error)) {
    error = "has " + std::to_string(device_->Channels()) + " channels: " + error;
  }
  if (!device_ || !error.empty()) {
    device_.reset();
    if (error.empty()) error = "cannot be opened for capture";
    Fail(sample, error, error);
    return;
  }
  if (lines_.empty()) TakeLines();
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
  backlog_frames_ = int64_t(std::lround(kBacklogS * device_->RateHz()));
  previous_lowest_ = 0;
  backlog_windows_ = 0;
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

void CaptureLines::Fail(int64_t sample, const std::string& fault, const std::string& reason) {
  if (device_) counts_.overruns = overruns_before_ + device_->Overruns();
  device_.reset();
  fault_ = fault;
  reason_ = reason;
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
      Fail(sample, fault, "failed: " + fault);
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
    const std::string fault =
        fed_since_open_ ? "has stopped delivering samples" : "delivers no samples";
    Fail(sample, fault, fault);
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
  const int64_t lowest = window_lowest_;
  window_lowest_ = INT64_MAX;
  window_frames_ = 0;
  if (Backlogged(lowest)) return;
  average_lowest_ += (double(lowest) - average_lowest_) * kFillAveraging;
  double error = (average_lowest_ - double(reserve_frames_)) / double(reserve_frames_);
  trim_ = std::clamp(kSteeringGain * error, -kLargestTrim, kLargestTrim);
  resampler_->SetTrim(trim_);
}

// A fill far above the steered one is no drift: the emulation catching up consumes it, or it is
// a backlog that stays. Meanwhile the trim stays as the crystal had it; a backlog, once made sure
// of, goes at once, the oldest input first, so the lines go on with what the device delivers
// now. They lose what the stall held up, in one piece, and no more.
bool CaptureLines::Backlogged(int64_t lowest) {
  const int64_t window_input =
      int64_t(kSteeringWindowFrames) * kSamplesPerLinePerFrame * device_->RateHz() / kSampleRateHz;
  const bool falling = previous_lowest_ - lowest > window_input / kFallingShare;
  previous_lowest_ = lowest;
  const int64_t excess = lowest - int64_t(std::lround(average_lowest_));
  if (excess < backlog_frames_) {
    backlog_windows_ = 0;
    return false;
  }
  backlog_windows_ = falling ? 0 : backlog_windows_ + 1;
  if (backlog_windows_ < kBacklogWindows) return true;
  resampler_->Skip(excess);
  ++counts_.backlogs;
  counts_.skipped_frames += uint64_t(excess);
  counts_.skipped_s += double(excess) / device_->RateHz();
  previous_lowest_ = lowest - excess;
  backlog_windows_ = 0;
  return true;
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
    const float level =
        line.agc ? line.Controlled(line.dc_output, active && line.vox.Sounding()) : line.dc_output;
    line.Measure(level);
    // The ring holds the line's last DecisionDelaySamples() + 1 samples: the slot about to be
    // overwritten is the one that old.
    const uint8_t delayed = line.delay[line.delay_at];
    line.delay[line.delay_at] = QuantizeToLine(level);
    line.delay_at = (line.delay_at + 1) % line.delay.size();
    if (!active) continue;
    lines[i].samples[size_t(j)] = delayed;
    lines[i].due |= 1u << j;
  }
}

}  // namespace linebox
