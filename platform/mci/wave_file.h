// SPDX-License-Identifier: MIT
// The WAV files the device plays: every file that platform/host/wav_format.h calls a WAV file,
// the same files the line box takes from a call script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/mci/mci_error.h"

namespace mci {

struct WaveFormat {
  uint32_t sample_rate_hz = 0;
  uint16_t channels = 0;
  uint16_t bits_per_sample = 0;  // 8, 16, 24 or 32: the width of the container it is read at
  uint16_t block_align = 0;      // bytes of one sample frame: channels x bits / 8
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
