// SPDX-License-Identifier: MIT
// The line box's frame: four sync bytes, then 112 pairs of channel byte (0..7 = line - 1) and
// sample byte. Eight lines at 7860 samples/s fill exactly 112 pairs per frame, 14 samples of each
// line, so the box sends 62,880 / 112 = 561.43 frames per second. Pair i carries line (i % 8) + 1,
// its (i / 8)-th sample of the frame. A pair of a line with no call is two filler bytes (8..254:
// a channel byte of 8 or more is skipped by the reader, and keeping 0xFF out of the filler means
// the sync pattern never shows up inside a frame).
#pragma once

#include <cstdint>

namespace linebox {

inline constexpr int kSampleRateHz = 7860;
inline constexpr int kLines = 8;
inline constexpr int kPairsPerFrame = 112;
inline constexpr int kSamplesPerLinePerFrame = kPairsPerFrame / kLines;  // 14
inline constexpr int kSyncBytes = 4;
inline constexpr int kFrameBytes = kSyncBytes + 2 * kPairsPerFrame;  // 228
inline constexpr uint8_t kSyncByte = 0xFF;
inline constexpr uint8_t kFirstFillerByte = 8;
inline constexpr uint8_t kLastFillerByte = 0xFE;
inline constexpr uint8_t kQuietLevel = 128;  // the line's zero: off-hook, nobody speaking

inline constexpr int64_t kNsPerSecond = 1'000'000'000;
// Where the status line changes while the box works: often enough for any supervisor that
// watches it tick by tick, slow enough to be seen on a logic probe.
inline constexpr int64_t kStatusTogglePeriodNs = 250'000'000;

// Start of frame `k` counted from the box's first frame. Integer arithmetic throughout, so the
// frame clock does not drift from the sample clock over hours of running.
constexpr int64_t FrameOffsetNs(int64_t k) {
  return int64_t(__int128(k) * kPairsPerFrame * kNsPerSecond / (kLines * kSampleRateHz));
}

// floor(a / b) for b > 0, for negative a as well.
constexpr int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && (a < 0)); }
constexpr int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// The first sample of a line at or after `offset_ns` from the box's first frame. Sample n of a
// line goes out at n / 7860 s.
constexpr int64_t FirstSampleAtOrAfter(int64_t offset_ns) {
  return CeilDiv(offset_ns * kSampleRateHz, kNsPerSecond);  // |offset| stays below 13 days
}

// A duration in whole samples, to the nearest.
constexpr int64_t DurationSamples(int64_t duration_ns) {
  return int64_t((__int128(duration_ns) * kSampleRateHz + kNsPerSecond / 2) / kNsPerSecond);
}

// The duration of `samples` samples, to the nearest nanosecond; DurationSamples undoes it exactly.
constexpr int64_t SamplesDurationNs(int64_t samples) {
  return int64_t((__int128(samples) * kNsPerSecond + kSampleRateHz / 2) / kSampleRateHz);
}

}  // namespace linebox
