// SPDX-License-Identifier: MIT
#include "platform/host/wav_format.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace host {

uint64_t WavFileSource::SizeBytes() {
  in_.clear();
  in_.seekg(0, std::ios::end);
  const std::streamoff end = in_.tellg();
  return end < 0 ? 0 : uint64_t(end);
}

size_t WavFileSource::ReadAt(uint64_t offset, uint8_t* out, size_t count) {
  in_.clear();
  if (!in_.seekg(std::streamoff(offset))) return 0;
  in_.read(reinterpret_cast<char*>(out), std::streamsize(count));
  return size_t(in_.gcount());
}
namespace {

constexpr size_t kRiffHeadBytes = 12;  // "RIFF", size, "WAVE"
constexpr size_t kChunkHeadBytes = 8;  // tag, size
constexpr size_t kPlainFormatBytes = 16;
constexpr size_t kExtensibleFormatBytes = 40;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr int kLargestContainerBytes = 4;
// The extensible header names its samples by a GUID: the plain format tag in its first two
// bytes, then a tail that every GUID of this family shares.
constexpr size_t kSubFormatAt = 24;
constexpr std::array<uint8_t, 14> kSubFormatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint32_t Le(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

bool HasTag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

class MemorySource final : public WavSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t SizeBytes() override { return bytes_.size(); }
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) override {
    if (offset >= bytes_.size()) return 0;
    count = std::min<uint64_t>(count, bytes_.size() - offset);
    std::memcpy(out, bytes_.data() + offset, count);
    return count;
  }

 private:
  std::span<const uint8_t> bytes_;
};

// A chunk's body as far as the file holds it.
struct Body {
  bool found = false;
  uint64_t offset = 0;
  uint64_t bytes = 0;
};

struct Chunks {
  Body format;
  Body data;
};

bool IsRiffWave(WavSource& file) {
  uint8_t head[kRiffHeadBytes];
  return file.ReadAt(0, head, sizeof head) == sizeof head && HasTag(head, "RIFF") &&
         HasTag(head + 8, "WAVE");
}

Chunks FindChunks(WavSource& file) {
  Chunks chunks;
  const uint64_t size = file.SizeBytes();
  uint64_t at = kRiffHeadBytes;
  uint8_t head[kChunkHeadBytes];
  while (!(chunks.format.found && chunks.data.found) &&
         file.ReadAt(at, head, sizeof head) == sizeof head) {
    const uint64_t body_at = at + kChunkHeadBytes;
    const uint64_t declared = Le(head + 4, 4);
    const Body body{true, body_at, std::min(declared, size - body_at)};
    if (HasTag(head, "fmt ") && !chunks.format.found) chunks.format = body;
    if (HasTag(head, "data") && !chunks.data.found) chunks.data = body;
    at = body_at + declared + (declared & 1);
  }
  return chunks;
}

// The tag that says what the samples are: the plain tag, or the one the extensible header's
// sub-format carries.
uint16_t SampleCode(const uint8_t* body, size_t bytes) {
  const uint16_t tag = uint16_t(Le(body, 2));
  if (tag != kFormatExtensible || bytes < kExtensibleFormatBytes ||
      std::memcmp(body + kSubFormatAt + 2, kSubFormatTail.data(), kSubFormatTail.size()) != 0) {
    return tag;
  }
  return uint16_t(Le(body + kSubFormatAt, 2));
}

bool IsSoundLayout(const WavFormat& format) {
  const int container = format.ContainerBytes();
  return format.channels > 0 && format.sample_rate_hz > 0 && container >= 1 &&
         container <= kLargestContainerBytes && format.block_align == container * format.channels &&
         format.bits_per_sample > 0 && format.bits_per_sample <= container * 8;
}

WavFault ReadFormat(WavSource& file, const Body& chunk, WavFormat& format) {
  std::array<uint8_t, kExtensibleFormatBytes> body{};
  const size_t bytes =
      file.ReadAt(chunk.offset, body.data(), std::min<uint64_t>(chunk.bytes, body.size()));
  format.format_tag = uint16_t(Le(&body[0], 2));
  format.channels = uint16_t(Le(&body[2], 2));
  format.sample_rate_hz = Le(&body[4], 4);
  format.block_align = uint16_t(Le(&body[12], 2));
  format.bits_per_sample = uint16_t(Le(&body[14], 2));
  if (SampleCode(body.data(), bytes) != kFormatPcm) return WavFault::kNotPcm;
  return IsSoundLayout(format) ? WavFault::kNone : WavFault::kBrokenFormat;
}

}  // namespace

WavFault ReadWavHeader(WavSource& file, WavHeader& header) {
  if (!IsRiffWave(file)) return WavFault::kNotRiffWave;
  const Chunks chunks = FindChunks(file);
  if (!chunks.format.found || chunks.format.bytes < kPlainFormatBytes) {
    return WavFault::kNoFormatChunk;
  }
  if (!chunks.data.found) return WavFault::kNoDataChunk;
  header.data_offset = chunks.data.offset;
  header.data_bytes = chunks.data.bytes;
  return ReadFormat(file, chunks.format, header.format);
}

WavFault ReadWavHeader(std::span<const uint8_t> file, WavHeader& header) {
  MemorySource source(file);
  return ReadWavHeader(source, header);
}

std::string WavFaultText(WavFault fault, const WavHeader& header) {
  switch (fault) {
    case WavFault::kNone:
      return "";
    case WavFault::kNotRiffWave:
      return "not a RIFF WAVE file";
    case WavFault::kNoFormatChunk:
      return "WAV file without a format chunk";
    case WavFault::kNoDataChunk:
      return "WAV file without a data chunk";
    case WavFault::kNotPcm:
      return "WAV file of format " + std::to_string(header.format.format_tag) + ", not PCM";
    case WavFault::kBrokenFormat:
      return "WAV file with a broken format chunk";
  }
  return "";
}

// A sample narrower than its container sits in the high bits, so the container's width scales it.
float WavSampleValue(const uint8_t* sample, int container_bytes) {
  if (container_bytes == 1) return (float(sample[0]) - 128.0f) / 128.0f;
  const int shift = 32 - 8 * container_bytes;
  const int32_t value = int32_t(Le(sample, container_bytes) << shift);
  return float(double(value) / 2147483648.0);
}

}  // namespace host
