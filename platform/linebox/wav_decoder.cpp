// SPDX-License-Identifier: MIT
#include "platform/linebox/private/wav_decoder.h"

#include <cstring>

#include "platform/linebox/frame_format.h"
#include "platform/linebox/private/resampler.h"

namespace linebox {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The tail of KSDATAFORMAT_SUBTYPE_PCM after its leading format code.
constexpr uint8_t kSubtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

struct Format {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate_hz = 0;
  uint16_t block_align = 0;
  uint16_t bits = 0;
};

struct Chunks {
  const uint8_t* format = nullptr;
  size_t format_size = 0;
  const uint8_t* data = nullptr;
  size_t data_size = 0;
};

bool FindChunks(const std::vector<uint8_t>& file, Chunks& chunks, std::string& error) {
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
    error = "not a RIFF WAVE file";
    return false;
  }
  size_t at = 12;
  while (at + 8 <= file.size() && !(chunks.format && chunks.data)) {
    const uint8_t* header = file.data() + at;
    size_t size = Le(header + 4, 4);
    size_t available = std::min(size, file.size() - at - 8);  // a cut-off file keeps what it has
    if (std::memcmp(header, "fmt ", 4) == 0 && !chunks.format) {
      chunks.format = header + 8;
      chunks.format_size = available;
    } else if (std::memcmp(header, "data", 4) == 0 && !chunks.data) {
      chunks.data = header + 8;
      chunks.data_size = available;
    }
    at += 8 + size + (size & 1);  // chunks are padded to even length
  }
  if (!chunks.format || chunks.format_size < 16) {
    error = "WAV file without a format chunk";
    return false;
  }
  if (!chunks.data) {
    error = "WAV file without a data chunk";
    return false;
  }
  return true;
}

bool ReadFormat(const Chunks& chunks, Format& format, std::string& error) {
  const uint8_t* p = chunks.format;
  format.tag = uint16_t(Le(p, 2));
  format.channels = uint16_t(Le(p + 2, 2));
  format.rate_hz = Le(p + 4, 4);
  format.block_align = uint16_t(Le(p + 12, 2));
  format.bits = uint16_t(Le(p + 14, 2));
  uint16_t code = format.tag;
  if (code == kFormatExtensible && chunks.format_size >= 40 &&
      std::memcmp(p + 26, kSubtypeTail, sizeof kSubtypeTail) == 0) {
    code = uint16_t(Le(p + 24, 2));
  }
  if (code != kFormatPcm) {
    error = "WAV file of format " + std::to_string(format.tag) + ", not PCM";
    return false;
  }
  const int container = format.channels ? format.block_align / format.channels : 0;
  if (format.channels == 0 || format.rate_hz == 0 || container < 1 || container > 4 ||
      format.block_align != container * format.channels || format.bits == 0 ||
      format.bits > container * 8) {
    error = "WAV file with a broken format chunk";
    return false;
  }
  return true;
}

// One sample of `bytes` bytes in [-1, 1): 8-bit samples are unsigned, wider ones signed, and a
// sample narrower than its container sits in the high bits, so the container's width scales it.
float SampleAt(const uint8_t* p, int bytes) {
  if (bytes == 1) return (float(p[0]) - 128.0f) / 128.0f;
  const int shift = 32 - 8 * bytes;
  const int32_t value = int32_t(Le(p, bytes) << shift);
  return float(double(value) / 2147483648.0);
}

}  // namespace

bool DecodeWavForLine(const std::vector<uint8_t>& file, std::vector<uint8_t>& samples,
                      std::string& error) {
  Chunks chunks;
  Format format;
  if (!FindChunks(file, chunks, error) || !ReadFormat(chunks, format, error)) return false;
  const size_t frames = chunks.data_size / format.block_align;
  const int container = format.block_align / format.channels;
  if (format.channels == 1 && container == 1 && format.rate_hz == kSampleRateHz) {
    samples.assign(chunks.data, chunks.data + frames);
    return true;
  }
  std::vector<float> mono(frames);
  const uint8_t* frame = chunks.data;
  for (size_t i = 0; i < frames; ++i, frame += format.block_align) {
    double sum = 0;
    for (int c = 0; c < format.channels; ++c) sum += SampleAt(frame + c * container, container);
    mono[i] = float(sum / format.channels);
  }
  samples = ResampleToLine(mono, format.rate_hz);
  return true;
}

}  // namespace linebox
