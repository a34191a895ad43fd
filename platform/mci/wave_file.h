// SPDX-License-Identifier: MIT
// RIFF WAVE files of integer PCM samples: 8-bit unsigned, 16-, 24- and 32-bit signed
// little-endian, any rate and channel count, in the plain (format tag 1) or the extensible
// (0xFFFE with the PCM sub-format) header. Chunks other than "fmt " and "data" are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/mci/mci_error.h"

namespace mci {

struct WaveFormat {
  uint32_t sample_rate_hz = 0;
  uint16_t channels = 0;
  uint16_t bits_per_sample = 0;
  uint16_t block_align = 0;  // bytes of one sample frame: channels x bits / 8
};

struct WaveFile {
  std::string host_path;
  WaveFormat format;
  int64_t data_offset = 0;  // where the first sample frame starts in the file
  int64_t frames = 0;       // whole sample frames of the data chunk that the file really holds
  int64_t LengthMs() const;
  int64_t FrameAtMs(int64_t position_ms) const;  // the frame playing at that millisecond
};

// Reads the header of `host_path`: kFileNotFound when it cannot be opened, kInvalidFile when it
// is not a WAVE file this device plays.
std::optional<WaveFile> ReadWaveFile(const std::string& host_path, Error& error);

}  // namespace mci
