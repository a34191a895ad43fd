// SPDX-License-Identifier: MIT
// WAV files for every test that needs one: well-formed by default, and any header field, chunk
// or order can be set wrong on purpose.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace test_support {

using Bytes = std::vector<uint8_t>;

struct WavLayout {
  uint16_t format_tag = 1;
  uint16_t channels = 1;
  uint32_t rate_hz = 8000;
  uint16_t bits = 8;
  int64_t frames = 8000;
  int block_align = -1;        // -1: channels x the bytes that hold `bits`
  bool extensible = false;     // 0xFFFE with `format_tag` as the sub-format
  bool extra_chunk = false;    // an odd-sized "LIST" chunk between "fmt " and "data"
  int64_t declared_data = -1;  // -1: the real size
  Bytes samples = {};          // the data chunk's bytes; empty: `wave`, or else a ramp
  // `wave(frame, channel)` in [-1, 1], written at full scale of `bits` in the high bits of the
  // container.
  std::function<double(int, int)> wave = {};
};

struct Chunk {
  std::string tag;
  Bytes body;
  int64_t declared = -1;  // -1: the size of `body`
};

inline void PutLe(Bytes& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

inline void PutTag(Bytes& out, const std::string& tag) {
  for (char c : tag) out.push_back(uint8_t(c));
}

inline int ContainerBytes(const WavLayout& layout) {
  if (layout.block_align >= 0) return layout.channels ? layout.block_align / layout.channels : 0;
  return (layout.bits + 7) / 8;
}

inline int BlockAlign(const WavLayout& layout) {
  return layout.block_align >= 0 ? layout.block_align : layout.channels * ContainerBytes(layout);
}

// One sample as a writer puts it: 8 bits and narrower unsigned around 128 in one byte, wider
// ones signed, shifted into the container's high bits.
inline void PutSample(Bytes& out, double x, int bits, int container) {
  x = std::clamp(x, -1.0, 1.0);
  if (container == 1) {
    out.push_back(uint8_t(std::clamp(std::lround(x * 128 + 128), 0L, 255L)));
    return;
  }
  const double full = double(int64_t{1} << (bits - 1));
  const int64_t value =
      std::clamp<int64_t>(std::llround(x * full), -int64_t(full), int64_t(full) - 1);
  PutLe(out, uint32_t(value << (8 * container - bits)), container);
}

inline Bytes DataOf(const WavLayout& layout) {
  if (!layout.samples.empty()) return layout.samples;
  Bytes data;
  const int container = ContainerBytes(layout);
  if (layout.wave) {
    for (int f = 0; f < layout.frames; ++f) {
      for (int c = 0; c < layout.channels; ++c) {
        PutSample(data, layout.wave(f, c), layout.bits, container);
      }
    }
    return data;
  }
  data.resize(size_t(layout.frames * BlockAlign(layout)));
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  return data;
}

inline Bytes FormatBody(const WavLayout& layout) {
  const int align = BlockAlign(layout);
  Bytes body;
  PutLe(body, layout.extensible ? 0xFFFE : layout.format_tag, 2);
  PutLe(body, layout.channels, 2);
  PutLe(body, layout.rate_hz, 4);
  PutLe(body, layout.rate_hz * uint32_t(align), 4);
  PutLe(body, uint32_t(align), 2);
  PutLe(body, layout.bits, 2);
  if (layout.extensible) {
    PutLe(body, 22, 2);  // the bytes that follow
    PutLe(body, layout.bits, 2);
    PutLe(body, 0, 4);  // no speaker positions
    PutLe(body, layout.format_tag, 2);
    for (uint8_t b :
         {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
      body.push_back(b);
    }
  }
  return body;
}

// "RIFF", "WAVE" and `chunks` in that order; a chunk that is not the last is padded to even
// length, as RIFF asks.
inline Bytes RiffWave(const std::vector<Chunk>& chunks) {
  Bytes body;
  PutTag(body, "WAVE");
  for (size_t i = 0; i < chunks.size(); ++i) {
    const Chunk& chunk = chunks[i];
    PutTag(body, chunk.tag);
    PutLe(body, uint32_t(chunk.declared >= 0 ? chunk.declared : int64_t(chunk.body.size())), 4);
    body.insert(body.end(), chunk.body.begin(), chunk.body.end());
    if (chunk.body.size() % 2 == 1 && i + 1 < chunks.size()) body.push_back(0);
  }
  Bytes file;
  PutTag(file, "RIFF");
  PutLe(file, uint32_t(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

inline Bytes BuildWav(const WavLayout& layout) {
  std::vector<Chunk> chunks = {{"fmt ", FormatBody(layout)}};
  if (layout.extra_chunk) chunks.push_back({"LIST", {'a', 'b', 'c'}});
  chunks.push_back({"data", DataOf(layout), layout.declared_data});
  return RiffWave(chunks);
}

inline std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline double Sine(double hz, int frame, int rate_hz) {
  return std::sin(2 * 3.14159265358979323846 * hz * frame / rate_hz);
}

// Files at the edges of what a WAV file is (platform/host/wav_format.h), which the line box and
// the player must both take: each one's tests run them through its own reader.
struct NamedWav {
  std::string name;  // a test name: letters and digits only
  Bytes bytes;
  int64_t frames;
  uint32_t rate_hz;
};

// Parameterised tests show the name, not the bytes.
inline void PrintTo(const NamedWav& wav, std::ostream* out) { *out << wav.name; }

inline std::vector<NamedWav> WavFilesEveryReaderTakes() {
  const WavLayout twelve_bits{.rate_hz = 7860, .bits = 12, .frames = 7860, .wave = [](int f, int) {
                                return 0.5 * Sine(500, f, 7860);
                              }};
  const WavLayout sixteen_in_four{
      .channels = 2, .rate_hz = 8000, .bits = 16, .frames = 4000, .block_align = 8};
  Bytes long_format = FormatBody({.rate_hz = 11025});
  long_format.resize(2000);
  const WavLayout plain{.rate_hz = 11025, .frames = 11025};
  return {
      {"TwelveBitSamplesIn16BitContainers", BuildWav(twelve_bits), 7860, 7860},
      {"SixteenBitSamplesIn32BitContainers", BuildWav(sixteen_in_four), 4000, 8000},
      {"DataChunkBeforeFormatChunk",
       RiffWave({{"data", DataOf(plain)}, {"fmt ", FormatBody(plain)}}), 11025, 11025},
      {"FormatChunkOf2000Bytes", RiffWave({{"fmt ", long_format}, {"data", DataOf(plain)}}), 11025,
       11025},
  };
}

}  // namespace test_support
