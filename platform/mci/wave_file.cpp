// SPDX-License-Identifier: MIT
#include "platform/mci/wave_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace mci {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr size_t kPlainFormatBytes = 16;
constexpr size_t kExtensibleFormatBytes = 40;
// The sub-format GUID of integer PCM in an extensible header begins with the plain tag 1; the
// remaining 14 bytes are the fixed tail every such GUID shares.
constexpr std::array<uint8_t, 14> kSubFormatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool ParseFormat(const std::vector<uint8_t>& body, WaveFormat& format) {
  if (body.size() < kPlainFormatBytes) return false;
  uint16_t tag = Le16(&body[0]);
  if (tag == kFormatExtensible) {
    if (body.size() < kExtensibleFormatBytes) return false;
    if (Le16(&body[24]) != kFormatPcm ||
        std::memcmp(&body[26], kSubFormatTail.data(), kSubFormatTail.size()) != 0) {
      return false;
    }
  } else if (tag != kFormatPcm) {
    return false;
  }
  format.channels = Le16(&body[2]);
  format.sample_rate_hz = Le32(&body[4]);
  format.block_align = Le16(&body[12]);
  format.bits_per_sample = Le16(&body[14]);
  bool width_ok = format.bits_per_sample == 8 || format.bits_per_sample == 16 ||
                  format.bits_per_sample == 24 || format.bits_per_sample == 32;
  return width_ok && format.channels > 0 && format.sample_rate_hz > 0 &&
         format.block_align == format.channels * (format.bits_per_sample / 8);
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
  error = Error::kInvalidFile;
  in.seekg(0, std::ios::end);
  const int64_t file_bytes = in.tellg();
  in.seekg(0);
  std::array<uint8_t, 12> riff{};
  if (!in.read(reinterpret_cast<char*>(riff.data()), riff.size()) ||
      std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  WaveFile file{host_path, {}, 0, 0};
  bool have_format = false;
  int64_t at = riff.size();
  std::array<uint8_t, 8> head{};
  while (in.seekg(at) && in.read(reinterpret_cast<char*>(head.data()), head.size())) {
    const int64_t body_bytes = Le32(head.data() + 4);
    const int64_t body_at = at + static_cast<int64_t>(head.size());
    if (std::memcmp(head.data(), "fmt ", 4) == 0) {
      if (body_bytes > 1024) return std::nullopt;
      std::vector<uint8_t> body(body_bytes);
      if (!in.read(reinterpret_cast<char*>(body.data()), body_bytes)) return std::nullopt;
      have_format = ParseFormat(body, file.format);
      if (!have_format) return std::nullopt;
    } else if (std::memcmp(head.data(), "data", 4) == 0) {
      if (!have_format) return std::nullopt;
      // A writer that stopped early leaves a size larger than the file: play what is there.
      int64_t held_bytes = std::min(body_bytes, file_bytes - body_at);
      file.data_offset = body_at;
      file.frames = held_bytes / file.format.block_align;
      error = Error::kNone;
      return file;
    }
    at = body_at + body_bytes + (body_bytes & 1);  // chunks are padded to even sizes
  }
  return std::nullopt;
}

}  // namespace mci
