// SPDX-License-Identifier: MIT
// Filler is passed over eight bytes at a time: a channel byte is found wherever it stands among
// filler, whatever filler values surround it, and one in the frame's last place still starts
// its line's call without a sample.
#include <gtest/gtest.h>

#include <vector>

#include "fuzz/recorder_frame_harness.h"

namespace recorder_test {
namespace {

constexpr int kDataBytes = 224;

// A frame of filler (8 and up, the byte values nearest and farthest from a channel byte) with
// the given channel bytes, each followed by its sample unless it stands last.
std::vector<uint8_t> FillerFrame(const std::vector<std::pair<int, uint8_t>>& channel_bytes) {
  std::vector<uint8_t> record = {0xFF, 0xFF, 0xFF, 0xFF};
  for (int i = 0; i < kDataBytes; ++i) record.push_back(i % 3 == 0 ? 8 : i % 3 == 1 ? 0xFF : 0x80);
  for (const auto& [at, channel] : channel_bytes) {
    const size_t place = 4 + size_t(at);
    record[place] = channel;
    if (at + 1 < kDataBytes) record[place + 1] = uint8_t(2 * at + 2);
  }
  return record;
}

TEST(RecorderFrameFiller, AChannelByteIsFoundAtEveryPlaceAmongFiller) {
  for (int at = 0; at < kDataBytes; ++at) {
    SCOPED_TRACE(at);
    recorder_harness::FrameHarness harness;
    const int channel = at % linerec::kChannels;
    harness.Interrupt(FillerFrame({{at, uint8_t(channel)}}));
    for (int c = 0; c < linerec::kChannels; ++c) {
      EXPECT_EQ(linerec::channel_table[c].state,
                c == channel ? linerec::kHandsetLifted : linerec::kIdle)
          << c;
    }
    // Its one sample waits in the coder; in the last place there is none.
    const bool last = at + 1 == kDataBytes;
    EXPECT_EQ(linerec::pending_sample[channel],
              last ? linerec::kNothingPending : uint8_t(2 * at + 2));
  }
}

TEST(RecorderFrameFiller, TwoChannelBytesAnyDistanceApartKeepTheirOrder) {
  for (int first = 0; first < 16; ++first) {
    for (int gap = 2; gap < 24; ++gap) {
      SCOPED_TRACE(testing::Message() << first << " " << gap);
      recorder_harness::FrameHarness harness;
      harness.Interrupt(FillerFrame({{first, 3}, {first + gap, 3}}));
      harness.Flush();
      // The first sample went into the block after the signature; the second waits.
      const std::vector<uint8_t>& written = harness.Written(3);
      ASSERT_EQ(written.size(), common::kSignatureBytes + 1);
      EXPECT_EQ(common::LoadCodeValue(written.back()), uint8_t(2 * first + 2));
      EXPECT_EQ(linerec::pending_sample[3], uint8_t(2 * (first + gap) + 2));
    }
  }
}

}  // namespace
}  // namespace recorder_test
