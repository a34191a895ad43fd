// SPDX-License-Identifier: MIT
#include "platform/linebox/vox.h"

#include <cmath>

namespace linebox {
namespace {

constexpr double kSmoothingS = 0.02;
// A full-scale sine has a mean square of 1/2: doubling the mean square puts it at 0 dBFS.
constexpr double kSineCrestSquare = 2;

}  // namespace

Vox::Vox(const VoxSettings& settings, int rate_hz)
    : smoothing_(float(1 - std::exp(-1 / (kSmoothingS * rate_hz)))),
      threshold_mean_square_(float(std::pow(10, settings.threshold_dbfs / 10) / kSineCrestSquare)),
      attack_samples_(int(std::lround(settings.attack_s * rate_hz))),
      hold_samples_(int(std::lround(settings.hold_s * rate_hz))),
      smoothing_samples_(int(std::lround(kSmoothingS * rate_hz))) {}

bool Vox::Take(float sample) {
  mean_square_ += (sample * sample - mean_square_) * smoothing_;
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
  mean_square_ = 0;
  above_ = 0;
  below_ = 0;
  active_ = false;
}

}  // namespace linebox
