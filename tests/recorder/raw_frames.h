// SPDX-License-Identifier: MIT
// Hand-made interrupt records for the line box's raw replay: each record is what one IRQ 7
// offers on the EPP data port, padded with filler to 228 bytes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace recorder_test {

inline constexpr int kRecordBytes = 228;
inline constexpr uint8_t kFiller = 0x08;
inline constexpr int kFramesPerSecond = 561;  // 62,880 pairs a second, 112 a frame

class RawStream {
 public:
  // The box starts at power-on; the recorder opens its interrupt lines only at the end of its
  // start-up, so the records that matter come after a second of quiet frames.
  explicit RawStream(double lead_in_seconds = 1.0) { Quiet(lead_in_seconds); }

  // Bytes exactly as given, padded with filler.
  void Record(std::vector<uint8_t> bytes) {
    bytes.resize(kRecordBytes, kFiller);
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  // The sync pattern, then channel/sample pairs.
  void Frame(const std::vector<std::pair<uint8_t, uint8_t>>& pairs) {
    std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF};
    for (auto [channel, sample] : pairs) {
      bytes.push_back(channel);
      bytes.push_back(sample);
    }
    Record(std::move(bytes));
  }
  // Frames carrying `samples` of one channel, 112 to a frame.
  void Samples(uint8_t channel, const std::vector<uint8_t>& samples) {
    for (size_t at = 0; at < samples.size(); at += 112) {
      std::vector<std::pair<uint8_t, uint8_t>> pairs;
      for (size_t i = at; i < samples.size() && i < at + 112; ++i) {
        pairs.push_back({channel, samples[i]});
      }
      Frame(pairs);
    }
  }
  // Frames without a sample: the lines are quiet, the box is alive.
  void Quiet(double seconds) {
    for (int i = 0; i < int(seconds * kFramesPerSecond); ++i) Frame({});
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Even samples in which no two neighbours are equal: each writes one code value.
inline std::vector<uint8_t> DistinctSamples(int count, int first = 0) {
  std::vector<uint8_t> samples;
  for (int i = 0; i < count; ++i) samples.push_back(uint8_t(2 * (first + i) % 256));
  return samples;
}

}  // namespace recorder_test
