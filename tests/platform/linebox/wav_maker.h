// SPDX-License-Identifier: MIT
// Small WAV files for the box's tests, written sample by sample as a recording program would.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace linebox_test {

inline void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

// `sample(frame, channel)` in [-1, 1]; `format` 1 is PCM, 3 would be IEEE float.
inline std::string MakeWav(int bits, int channels, int rate_hz, int frames,
                           const std::function<double(int, int)>& sample, int format = 1) {
  const int bytes = bits / 8;
  std::string data;
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      double x = std::clamp(sample(f, c), -1.0, 1.0);
      if (bits == 8) {
        data.push_back(char(std::clamp(std::lround(x * 128 + 128), 0L, 255L)));
      } else {
        double full = double(1u << (bits - 1));
        int64_t value =
            std::clamp<int64_t>(std::llround(x * full), -int64_t(full), int64_t(full) - 1);
        PutLe(data, uint32_t(value), bytes);
      }
    }
  }
  std::string wav = "RIFF";
  PutLe(wav, uint32_t(36 + data.size()), 4);
  wav += "WAVEfmt ";
  PutLe(wav, 16, 4);
  PutLe(wav, uint32_t(format), 2);
  PutLe(wav, uint32_t(channels), 2);
  PutLe(wav, uint32_t(rate_hz), 4);
  PutLe(wav, uint32_t(rate_hz * channels * bytes), 4);
  PutLe(wav, uint32_t(channels * bytes), 2);
  PutLe(wav, uint32_t(bits), 2);
  wav += "data";
  PutLe(wav, uint32_t(data.size()), 4);
  return wav + data;
}

inline double Sine(double hz, int frame, int rate_hz) {
  return std::sin(2 * 3.14159265358979323846 * hz * frame / rate_hz);
}

}  // namespace linebox_test
