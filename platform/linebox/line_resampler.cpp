// SPDX-License-Identifier: MIT
#include "platform/linebox/private/line_resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/linebox/frame_format.h"

namespace linebox {
namespace {

constexpr double kPassBandHz = 3400;
constexpr double kStopBandHz = 4200;
constexpr double kStopBandDb = 60;
// 512 phases put an output sample within 1/1024 of an input sample of its true place: at
// 3.4 kHz from an 8 kHz device that is an error 51 dB down, below the line's 8 bits.
constexpr int kPhases = 512;
// Consumed input is dropped once this much of it has piled up in front of the next output.
constexpr int64_t kCompactFrames = 4096;

double BesselI0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// Kaiser's estimate of the taps a transition band needs.
int HalfTapsFor(double rate_hz) {
  double transition = 2 * std::numbers::pi * (kStopBandHz - kPassBandHz) / rate_hz;
  int taps = int(std::ceil((kStopBandDb - 7.95) / (2.285 * transition))) + 1;
  return (taps + 1) / 2;
}

}  // namespace

LineResampler::LineResampler(int input_rate_hz, int lines)
    : nominal_step_(double(input_rate_hz) / kSampleRateHz),
      step_(nominal_step_),
      lines_(lines),
      half_taps_(HalfTapsFor(input_rate_hz)),
      taps_(2 * half_taps_),
      table_(size_t(kPhases) * size_t(taps_)),
      input_(size_t(lines)) {
  const double cutoff = (kPassBandHz + kStopBandHz) / 2 / input_rate_hz;  // cycles per sample
  const double beta = 0.1102 * (kStopBandDb - 8.7);
  for (int p = 0; p < kPhases; ++p) {
    float* row = &table_[size_t(p) * size_t(taps_)];
    double sum = 0;
    for (int i = 0; i < taps_; ++i) {
      // Tap i sits at input sample b + i, b = floor(position) - half + 1.
      double t = i - half_taps_ + 1 - double(p) / kPhases;
      double x = 2 * cutoff * t;
      double sinc =
          std::abs(x) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      double r = t / half_taps_;
      double window = std::abs(r) >= 1 ? 0 : BesselI0(beta * std::sqrt(1 - r * r)) / BesselI0(beta);
      row[i] = float(sinc * window);
      sum += row[i];
    }
    // Each phase passes a steady level unchanged.
    for (int i = 0; i < taps_; ++i) row[i] = float(row[i] / sum);
  }
  Reset();
}

void LineResampler::Reset() {
  // The first output sample sits on the first input sample; silence stands before it.
  for (std::vector<float>& line : input_) line.assign(size_t(half_taps_ - 1), 0.0f);
  position_ = half_taps_ - 1;
  step_ = nominal_step_;
}

void LineResampler::Push(const float* interleaved, int frames, int stride,
                         const int* channel_of_line) {
  for (int line = 0; line < lines_; ++line) {
    std::vector<float>& buffer = input_[size_t(line)];
    const float* value = interleaved + channel_of_line[line];
    const size_t at = buffer.size();
    buffer.resize(at + size_t(frames));
    for (int i = 0; i < frames; ++i, value += stride) buffer[at + size_t(i)] = *value;
  }
}

int64_t LineResampler::FramesMissing(int outputs) const {
  const double last = position_ + (outputs - 1) * step_;
  const int64_t end = int64_t(std::floor(last)) + half_taps_ + 1;  // one past the last tap
  return std::max<int64_t>(0, end - int64_t(input_.front().size()));
}

int64_t LineResampler::FramesAhead() const {
  return int64_t(input_.front().size()) - (int64_t(std::floor(position_)) + half_taps_ + 1);
}

void LineResampler::Produce(float* out) {
  double whole = std::floor(position_);
  int phase = int(std::lround((position_ - whole) * kPhases));
  if (phase == kPhases) {
    phase = 0;
    whole += 1;
  }
  const size_t base = size_t(whole) - size_t(half_taps_ - 1);
  const float* row = &table_[size_t(phase) * size_t(taps_)];
  for (int line = 0; line < lines_; ++line) {
    const float* x = input_[size_t(line)].data() + base;
    // Four sums side by side: the adds need not wait on one another.
    float sum[4] = {0, 0, 0, 0};
    int i = 0;
    for (; i + 4 <= taps_; i += 4) {
      sum[0] += row[i] * x[i];
      sum[1] += row[i + 1] * x[i + 1];
      sum[2] += row[i + 2] * x[i + 2];
      sum[3] += row[i + 3] * x[i + 3];
    }
    for (; i < taps_; ++i) sum[0] += row[i] * x[i];
    out[line] = (sum[0] + sum[1]) + (sum[2] + sum[3]);
  }
  position_ += step_;
  Compact();
}

void LineResampler::Skip(int64_t frames) {
  position_ += double(frames);
  Compact();
}

void LineResampler::Compact() {
  const int64_t first_needed = int64_t(std::floor(position_)) - (half_taps_ - 1);
  if (first_needed < kCompactFrames) return;
  for (std::vector<float>& line : input_) line.erase(line.begin(), line.begin() + first_needed);
  position_ -= double(first_needed);
}

}  // namespace linebox
