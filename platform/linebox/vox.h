// SPDX-License-Identifier: MIT
// Voice-operated switching of one line, as call loggers on line taps do it: the line becomes
// active once its level has stayed above the threshold for the attack time, and inactive once it
// has stayed below for the hold time. The level is the mean square over the last ~20 ms, in dBFS
// with a full-scale sine at 0 dBFS, so a syllable's gaps between pitch pulses do not count as
// silence.
#pragma once

#include <cstdint>

namespace linebox {

struct VoxSettings {
  double threshold_dbfs = -40;
  double attack_s = 0.05;
  double hold_s = 5;
};

class Vox {
 public:
  Vox(const VoxSettings& settings, int rate_hz);
  // One sample in [-1, 1); returns whether the line is active after it.
  bool Take(float sample);
  bool Active() const { return active_; }
  double LevelDbfs() const;
  void Reset();
  // How far the decision lags the sound that caused it, in samples: audio delayed by this much
  // begins with the call's first syllable.
  int DecisionDelaySamples() const { return attack_samples_ + smoothing_samples_; }

 private:
  float mean_square_ = 0;
  float smoothing_;
  float threshold_mean_square_;
  int attack_samples_;
  int hold_samples_;
  int smoothing_samples_;
  int above_ = 0;  // samples in a row above the threshold
  int below_ = 0;
  bool active_ = false;
};

}  // namespace linebox
