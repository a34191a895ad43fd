// SPDX-License-Identifier: MIT
// What a WAV file is, once for everything that reads one: the line box's call scripts and the
// viewer's media player take exactly the same files, so a recording that plays in one plays in
// the other. A WAV file here is:
// - "RIFF", a size (not trusted: writers that stop early leave it stale), "WAVE", then chunks,
//   each a four-character tag, a 32-bit little-endian size and its body, padded to an even length;
// - the first "fmt " chunk and the first "data" chunk count, in either order; every other chunk
//   ("LIST", "fact", a second "data" ...) is skipped;
// - a chunk that runs past the end of the file holds what is there, so the samples of a file cut
//   short still count; only whole sample frames do;
// - the format is integer PCM: tag 1 in a "fmt " body of at least 16 bytes, or the extensible
//   header (tag 0xFFFE, at least 40 bytes) with the PCM sub-format. Float, a-law, ADPCM and the
//   rest are refused;
// - any rate above 0 Hz and any channel count above 0; the block align is the same container of
//   1 to 4 bytes for every channel, and the sample holds 1 up to all bits of its container. A
//   sample narrower than its container (12 bits in 16) sits in the container's high bits, so it
//   is read at the container's width: 1-byte containers are unsigned around 128, wider ones
//   signed little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>
#include <string>

namespace host {

// Where the bytes of a WAV file come from. The player reads the header of a file that may be
// hours long, so the walk asks for a chunk's head at a time instead of needing the whole file.
class WavSource {
 public:
  virtual ~WavSource() = default;
  virtual uint64_t SizeBytes() = 0;
  // Copies up to `count` bytes from `offset` into `out`; returns how many the file has there.
  virtual size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) = 0;
};

// A WAV file on the host as a source, read where it is asked for.
class WavFileSource final : public WavSource {
 public:
  explicit WavFileSource(std::istream& in) : in_(in) {}
  uint64_t SizeBytes() override;
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) override;

 private:
  std::istream& in_;
};

struct WavFormat {
  uint16_t format_tag = 0;  // as the header has it: 1, or 0xFFFE for the extensible header
  uint16_t channels = 0;
  uint32_t sample_rate_hz = 0;
  uint16_t block_align = 0;      // bytes of one sample frame
  uint16_t bits_per_sample = 0;  // as the header has it; at most the container's bits
  int ContainerBytes() const { return channels == 0 ? 0 : block_align / channels; }
};

struct WavHeader {
  WavFormat format;
  uint64_t data_offset = 0;  // where the first sample frame starts in the file
  uint64_t data_bytes = 0;   // bytes of the "data" chunk that the file really holds
  uint64_t Frames() const { return format.block_align == 0 ? 0 : data_bytes / format.block_align; }
};

enum class WavFault { kNone, kNotRiffWave, kNoFormatChunk, kNoDataChunk, kNotPcm, kBrokenFormat };

// Fills `header` as far as the file allows; kNone when the file is one as described above.
WavFault ReadWavHeader(WavSource& file, WavHeader& header);
WavFault ReadWavHeader(std::span<const uint8_t> file, WavHeader& header);

// The fault in words ("not a RIFF WAVE file", "WAV file of format 3, not PCM" ...), with the
// format tag that `header` read.
std::string WavFaultText(WavFault fault, const WavHeader& header);

// One sample in a container of `container_bytes` (1 to 4) as a value in [-1, 1).
float WavSampleValue(const uint8_t* sample, int container_bytes);

}  // namespace host
