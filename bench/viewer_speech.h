// SPDX-License-Identifier: MIT
// A recording of speech-like audio as the recorder writes it, for the conversion benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/recording_format.h"

namespace viewer_bench {

// Talk spurts of a few hundred milliseconds between pauses of near-constant level, with bit 0
// cleared as the recorder keeps it: runs are common in the pauses, rare in the speech.
inline std::vector<uint8_t> SpeechLikeRecording(int seconds) {
  std::mt19937 random(1);
  std::vector<uint8_t> codes;
  const int samples = seconds * common::kSampleRateHz;
  bool talking = false;
  int left = 0;
  for (int i = 0; i < samples;) {
    if (left == 0) {
      talking = !talking;
      left = int(common::kSampleRateHz * (0.2 + (random() % 1000) / 1000.0));
    }
    if (talking) {
      double v = 128 + 90 * std::sin(i * 0.07) * std::sin(i * 0.0031) + int(random() % 9) - 4;
      codes.push_back(uint8_t(std::clamp(v, 0.0, 254.0)) & 0xFE);
      ++i;
      --left;
    } else {
      int run = std::min({left, common::kMaxRunLength, samples - i});
      codes.push_back(common::RunCode(run));
      codes.push_back(0x80);
      i += run;
      left -= run;
    }
  }
  std::vector<uint8_t> file(common::kRecordingSignature.begin(), common::kRecordingSignature.end());
  for (uint8_t c : codes) file.push_back(common::StoreCodeValue(c));
  return file;
}

}  // namespace viewer_bench
