// SPDX-License-Identifier: MIT
// Voice-operated switching of one line, as call loggers on line taps do it: the line becomes
// active once its level has stayed above the threshold for the attack time, and inactive once it
// has stayed below for the hold time. The level is the mean square over the last ~20 ms, in dBFS
// with a full-scale sine at 0 dBFS, so a syllable's gaps between pitch pulses do not count as
// silence. It is the level of the telephone band alone: the detector hears the line through a
// high-pass at 300 Hz, so mains hum (50 or 60 Hz and its low harmonics), which a line tap picks
// up from the cabling and which is no call, does not hold a line open. The audio itself is not
// filtered here.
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
  // The detector's high-pass corner: the telephone band's lower edge.
  static constexpr double kBandLowestHz = 300;

  Vox(const VoxSettings& settings, int rate_hz);
  // One sample in [-1, 1); returns whether the line is active after it.
  bool Take(float sample);
  bool Active() const { return active_; }
  // Whether the band's level is above the threshold now (the line sounds; in a pause it does
  // not, while the hold keeps the line active).
  bool Sounding() const { return mean_square_ > threshold_mean_square_; }
  // The band's level.
  double LevelDbfs() const;
  void Reset();
  // How far the decision lags the sound that caused it, in samples: audio delayed by this much
  // begins with the call's first syllable.
  int DecisionDelaySamples() const { return attack_samples_ + smoothing_samples_; }

 private:
  // One second-order section of the high-pass (transposed direct form II).
  struct Section {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1 = 0, z2 = 0;
    float Take(float x);
  };

  Section low_cut_[2];  // fourth-order Butterworth: 80 dB a decade below the corner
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
