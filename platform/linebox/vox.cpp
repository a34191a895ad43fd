// SPDX-License-Identifier: MIT
#include "platform/linebox/vox.h"

#include <cmath>
#include <numbers>

namespace linebox {
namespace {

constexpr double kSmoothingS = 0.02;
// A full-scale sine has a mean square of 1/2: doubling the mean square puts it at 0 dBFS.
constexpr double kSineCrestSquare = 2;
// The Q of the two sections of a fourth-order Butterworth: 1 / (2 cos(pi/8)), 1 / (2 cos(3pi/8)).
// Together they are flat above the corner (300 Hz is 3 dB down, 400 Hz 0.4 dB) and take 50 Hz
// hum 62 dB down, its third harmonic at 150 Hz 24 dB.
constexpr double kSectionQ[2] = {0.54119610, 1.30656296};

}  // namespace

float Vox::Section::Take(float x) {
  const float y = b0 * x + z1;
  z1 = b1 * x - a1 * y + z2;
  z2 = b2 * x - a2 * y;
  return y;
}

Vox::Vox(const VoxSettings& settings, int rate_hz)
    : smoothing_(float(1 - std::exp(-1 / (kSmoothingS * rate_hz)))),
      threshold_mean_square_(float(std::pow(10, settings.threshold_dbfs / 10) / kSineCrestSquare)),
      attack_samples_(int(std::lround(settings.attack_s * rate_hz))),
      hold_samples_(int(std::lround(settings.hold_s * rate_hz))),
      smoothing_samples_(int(std::lround(kSmoothingS * rate_hz))) {
  // The bilinear transform's high-pass sections, with the corner prewarped so it falls where
  // it is asked for.
  const double w0 = 2 * std::numbers::pi * kBandLowestHz / rate_hz;
  for (int i = 0; i < 2; ++i) {
    const double alpha = std::sin(w0) / (2 * kSectionQ[i]);
    const double a0 = 1 + alpha;
    Section& section = low_cut_[i];
    section.b0 = float((1 + std::cos(w0)) / 2 / a0);
    section.b1 = float(-(1 + std::cos(w0)) / a0);
    section.b2 = section.b0;
    section.a1 = float(-2 * std::cos(w0) / a0);
    section.a2 = float((1 - alpha) / a0);
  }
}

bool Vox::Take(float sample) {
  const float band = low_cut_[1].Take(low_cut_[0].Take(sample));
  mean_square_ += (band * band - mean_square_) * smoothing_;
  if (mean_square_ > threshold_mean_square_) {
    below_ = 0;
    if (!active_ && ++above_ >= attack_samples_) active_ = true;
  } else {
    above_ = 0;
    if (active_ && ++below_ >= hold_samples_) active_ = false;
  }
  return active_;
}

double Vox::LevelDbfs() const {
  return 10 * std::log10(std::max(double(mean_square_) * kSineCrestSquare, 1e-12));
}

void Vox::Reset() {
  for (Section& section : low_cut_) section.z1 = section.z2 = 0;
  mean_square_ = 0;
  above_ = 0;
  below_ = 0;
  active_ = false;
}

}  // namespace linebox
