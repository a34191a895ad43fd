// SPDX-License-Identifier: MIT
#include "platform/mci/wave_file.h"

#include <filesystem>
#include <fstream>

#include "platform/host/wav_format.h"

namespace mci {
namespace {

// The device reads every sample at its container's width, which for a 12-bit sample in 16 bits
// is exact: the sample sits in the container's high bits.
WaveFormat PlayedFormat(const host::WavFormat& format) {
  return WaveFormat{.sample_rate_hz = format.sample_rate_hz,
                    .channels = format.channels,
                    .bits_per_sample = uint16_t(format.ContainerBytes() * 8),
                    .block_align = format.block_align};
}

}  // namespace

int64_t WaveFile::LengthMs() const {
  return format.sample_rate_hz == 0 ? 0 : frames * 1000 / format.sample_rate_hz;
}

int64_t WaveFile::FrameAtMs(int64_t position_ms) const {
  int64_t frame = position_ms * format.sample_rate_hz / 1000;
  return frame < frames ? frame : frames;
}

std::optional<WaveFile> ReadWaveFile(const std::string& host_path, Error& error) {
  std::error_code ignored;
  std::ifstream in(host_path, std::ios::binary);
  if (!in || !std::filesystem::is_regular_file(host_path, ignored)) {
    error = Error::kFileNotFound;
    return std::nullopt;
  }
  // The header is read a chunk head at a time: a file may hold hours of sound.
  host::WavFileSource source(in);
  host::WavHeader header;
  if (host::ReadWavHeader(source, header) != host::WavFault::kNone) {
    error = Error::kInvalidFile;
    return std::nullopt;
  }
  error = Error::kNone;
  return WaveFile{host_path, PlayedFormat(header.format), int64_t(header.data_offset),
                  int64_t(header.Frames())};
}

}  // namespace mci
