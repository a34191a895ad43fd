// SPDX-License-Identifier: MIT
// A speech-like voice for the demonstration's calls: vowels (a glottal harmonic series shaped by
// two or three formants) in syllables of 0.1..0.3 s with a rising and falling envelope, now and
// then a consonant's hiss, and pauses between syllables and words that stay below half a second,
// so a recorder that ends calls after about 0.9 s without speech keeps the call. The pauses are
// the line's quiet level, 128: the line is still off-hook and still sends samples.
#pragma once

#include <cstdint>

#include "platform/linebox/private/random.h"

namespace linebox {

class SpeechVoice {
 public:
  void Reset(uint32_t seed);
  void Generate(uint8_t* out, int count);

 private:
  void NextSegment();
  void StartSyllable();

  Random random_;
  float base_pitch_hz_ = 120;
  int syllables_left_in_word_ = 0;
  // The current segment: a syllable (wave_ set) or a pause.
  const float* wave_ = nullptr;
  int length_ = 0;
  int position_ = 0;
  int attack_ = 1;
  int release_ = 1;
  int hiss_ = 0;  // samples of consonant noise at the syllable's start
  float loudness_ = 0;
  uint32_t phase_ = 0;
  float phase_step_ = 0;
  float phase_step_glide_ = 0;
};

}  // namespace linebox
