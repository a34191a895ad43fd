// SPDX-License-Identifier: MIT
#include "platform/linebox/private/speech_voice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "platform/linebox/frame_format.h"

namespace linebox {
namespace {

constexpr int kWaveSteps = 256;  // one pitch period
constexpr int kVowels = 6;
constexpr float kPitchClassesHz[] = {100, 135, 180, 240};
constexpr int kPitchClasses = 4;
// Harmonics stop here so that a syllable sung 20 % above its class stays below 3930 Hz.
constexpr float kTopHarmonicHz = 3200;
constexpr float kPeakSwing = 110;    // of the 128 either side of the quiet level
constexpr float kVowelShare = 0.8f;  // the rest of the swing is left to a consonant's hiss
constexpr float kHissShare = 0.2f;

struct Formants {
  float f1_hz, f2_hz, f3_hz;
};
// a, e, i, o, u and the central vowel, as an average adult voice forms them.
constexpr Formants kVowelFormants[kVowels] = {
    {730, 1090, 2440}, {530, 1840, 2480}, {270, 2290, 3010},
    {570, 840, 2410},  {300, 870, 2240},  {400, 1500, 2400},
};

float Resonance(float hz, float centre_hz, float bandwidth_hz) {
  float x = (hz - centre_hz) / (bandwidth_hz / 2);
  return 1.0f / (1.0f + x * x);
}

// One period of each vowel at each pitch class, built once: a syllable then costs one table
// look-up per sample, which keeps eight talking lines cheap at a thousand times real time.
class WaveBank {
 public:
  WaveBank() {
    for (int v = 0; v < kVowels; ++v) {
      for (int p = 0; p < kPitchClasses; ++p)
        Build(kVowelFormants[v], kPitchClassesHz[p], At(v, p));
    }
  }
  float* At(int vowel, int pitch_class) {
    return waves_[vowel * kPitchClasses + pitch_class].data();
  }
  const float* At(int vowel, int pitch_class) const {
    return waves_[vowel * kPitchClasses + pitch_class].data();
  }

 private:
  static void Build(const Formants& f, float pitch_hz, float* wave) {
    std::fill(wave, wave + kWaveSteps + 1, 0.0f);
    for (int h = 1; h * pitch_hz < kTopHarmonicHz; ++h) {
      float hz = h * pitch_hz;
      float gain = (Resonance(hz, f.f1_hz, 90) + 0.7f * Resonance(hz, f.f2_hz, 110) +
                    0.4f * Resonance(hz, f.f3_hz, 170) + 0.02f) /
                   float(h);
      for (int i = 0; i < kWaveSteps; ++i) {
        wave[i] += gain * float(std::sin(2 * std::numbers::pi * h * i / kWaveSteps));
      }
    }
    float peak = 0;
    for (int i = 0; i < kWaveSteps; ++i) peak = std::max(peak, std::abs(wave[i]));
    for (int i = 0; i < kWaveSteps; ++i) wave[i] /= peak;
    wave[kWaveSteps] = wave[0];  // lets the interpolation read one past the end
  }

  std::array<std::array<float, kWaveSteps + 1>, kVowels * kPitchClasses> waves_;
};

const WaveBank& Bank() {
  static const WaveBank bank;
  return bank;
}

int Samples(int ms) { return ms * kSampleRateHz / 1000; }

}  // namespace

void SpeechVoice::Reset(uint32_t seed) {
  random_.Seed(seed);
  phase_ = 0;
  base_pitch_hz_ = float(random_.Between(95, 230));
  syllables_left_in_word_ = random_.Between(1, 4);
  StartSyllable();
}

void SpeechVoice::StartSyllable() {
  float pitch_hz = base_pitch_hz_ * (0.85f + 0.3f * random_.Unit());
  float end_pitch_hz = pitch_hz * (0.88f + 0.24f * random_.Unit());
  int pitch_class = 0;
  for (int p = 1; p < kPitchClasses; ++p) {
    if (std::abs(kPitchClassesHz[p] - pitch_hz) <
        std::abs(kPitchClassesHz[pitch_class] - pitch_hz)) {
      pitch_class = p;
    }
  }
  wave_ = Bank().At(random_.Between(0, kVowels - 1), pitch_class);
  length_ = Samples(random_.Between(110, 320));
  position_ = 0;
  attack_ = Samples(random_.Between(15, 40));
  release_ = Samples(random_.Between(30, 70));
  hiss_ = random_.Below(10) < 4 ? Samples(random_.Between(15, 45)) : 0;
  loudness_ = 0.45f + 0.55f * random_.Unit();
  const float steps_per_hz = 4294967296.0f / kSampleRateHz;
  phase_step_ = pitch_hz * steps_per_hz;
  phase_step_glide_ = (end_pitch_hz - pitch_hz) * steps_per_hz / float(length_);
}

void SpeechVoice::NextSegment() {
  if (wave_ == nullptr) {
    StartSyllable();
    return;
  }
  wave_ = nullptr;
  position_ = 0;
  if (--syllables_left_in_word_ > 0) {
    length_ = Samples(random_.Between(30, 120));
  } else {
    syllables_left_in_word_ = random_.Between(1, 4);
    length_ =
        Samples(random_.Below(6) == 0 ? random_.Between(380, 470) : random_.Between(150, 320));
  }
}

void SpeechVoice::Generate(uint8_t* out, int count) {
  while (count > 0) {
    if (position_ >= length_) NextSegment();
    int run = std::min(count, length_ - position_);
    if (wave_ == nullptr) {
      std::fill(out, out + run, kQuietLevel);
      position_ += run;
    } else {
      for (int i = 0; i < run; ++i, ++position_) {
        uint32_t index = phase_ >> 24;
        float share = float((phase_ >> 8) & 0xFFFF) * (1.0f / 65536.0f);
        float value = kVowelShare * (wave_[index] + share * (wave_[index + 1] - wave_[index]));
        phase_ += uint32_t(phase_step_);
        phase_step_ += phase_step_glide_;
        if (position_ < hiss_) value += (2 * random_.Unit() - 1) * kHissShare;
        float envelope = 1.0f;
        if (position_ < attack_) envelope = float(position_) / attack_;
        if (length_ - position_ < release_) envelope = float(length_ - position_) / release_;
        float level = kQuietLevel + kPeakSwing * loudness_ * envelope * value;
        out[i] = uint8_t(std::clamp(level + 0.5f, 0.0f, 255.0f));
      }
    }
    out += run;
    count -= run;
  }
}

}  // namespace linebox
