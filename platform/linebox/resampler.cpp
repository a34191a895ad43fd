// SPDX-License-Identifier: MIT
#include "platform/linebox/private/resampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "platform/linebox/frame_format.h"

namespace linebox {
namespace {

// Eight zero crossings of the sinc on either side give about 70 dB of stop band with the
// Blackman window, more than an 8-bit line can show.
constexpr int kZeroCrossings = 8;
// The pass band ends a little below Nyquist so the window's transition band stays under it.
constexpr double kCutoffShare = 0.92;
constexpr int kKernelSteps = 4096;

// The windowed sinc over u = distance / half width in [0, 1], one table for every rate pair.
class Kernel {
 public:
  Kernel() {
    for (int i = 0; i <= kKernelSteps; ++i) {
      double u = double(i) / kKernelSteps;
      double x = u * kZeroCrossings;
      double sinc = i == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      double window =
          0.42 + 0.5 * std::cos(std::numbers::pi * u) + 0.08 * std::cos(2 * std::numbers::pi * u);
      table_[i] = float(sinc * window);
    }
  }
  float At(double u) const {
    double position = u * kKernelSteps;
    int index = int(position);
    if (index >= kKernelSteps) return 0;
    float share = float(position - index);
    return table_[index] + share * (table_[index + 1] - table_[index]);
  }

 private:
  std::array<float, kKernelSteps + 1> table_;
};

}  // namespace

uint8_t QuantizeToLine(float value) {
  float level = std::floor(value * 128.0f + 128.5f);
  return uint8_t(std::clamp(level, 0.0f, 255.0f));
}

std::vector<uint8_t> ResampleToLine(const std::vector<float>& input, int64_t input_rate_hz) {
  const int64_t count = int64_t(input.size()) * kSampleRateHz / input_rate_hz;
  std::vector<uint8_t> output(size_t(std::max<int64_t>(count, 0)));
  if (input_rate_hz == kSampleRateHz) {
    std::transform(input.begin(), input.end(), output.begin(), QuantizeToLine);
    return output;
  }
  static const Kernel kernel;
  // Cut-off in cycles per input sample, and the kernel's half width in input samples.
  const double cutoff =
      kCutoffShare * 0.5 * double(std::min<int64_t>(input_rate_hz, kSampleRateHz)) / input_rate_hz;
  const double half_width = kZeroCrossings / (2 * cutoff);
  const int64_t last = int64_t(input.size()) - 1;
  for (int64_t n = 0; n < count; ++n) {
    const double centre = double(n) * double(input_rate_hz) / kSampleRateHz;
    // Taps past either end of the file see silence; dividing by the weights of all taps keeps a
    // steady level exact away from the ends, where the kernel's sum wanders a little with phase.
    const int64_t first = int64_t(std::ceil(centre - half_width));
    const int64_t end = int64_t(std::floor(centre + half_width));
    double sum = 0;
    double weights = 0;
    for (int64_t i = first; i <= end; ++i) {
      double weight = kernel.At(std::abs(double(i) - centre) / half_width);
      if (i >= 0 && i <= last) sum += weight * input[size_t(i)];
      weights += weight;
    }
    output[size_t(n)] = QuantizeToLine(float(sum / weights));
  }
  return output;
}

}  // namespace linebox
