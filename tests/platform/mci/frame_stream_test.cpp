// SPDX-License-Identifier: MIT
// What the sound card pulls: the file's frames in the sample type, channel count and rate the
// card takes.
#include "platform/mci/private/frame_stream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/temp_folder.h"
#include "tests/support/wav_builder.h"

namespace {

using mci::OutputFormat;
using mci::OutputSample;

class FrameStreamTest : public ::testing::Test {
 protected:
  mci::WaveFile Write(const test_support::WavLayout& layout) {
    std::string path = folder_ / "s.wav";
    test_support::WriteBytes(path, test_support::BuildWav(layout));
    mci::Error error;
    std::optional<mci::WaveFile> file = mci::ReadWaveFile(path, error);
    EXPECT_TRUE(file.has_value());
    return *file;
  }
  template <typename T>
  std::vector<T> Pull(const mci::WaveFile& file, int64_t first, int64_t end, OutputFormat out) {
    mci::FrameStream stream(file, first, end, out);
    EXPECT_TRUE(stream.OpenSource());
    std::vector<T> values;
    char chunk[64];
    for (qint64 got; (got = stream.read(chunk, sizeof chunk)) > 0;) {
      for (qint64 i = 0; i + static_cast<qint64>(sizeof(T)) <= got; i += sizeof(T)) {
        T v;
        std::memcpy(&v, chunk + i, sizeof v);
        values.push_back(v);
      }
    }
    EXPECT_TRUE(stream.atEnd());
    return values;
  }
  test_support::TempFolder folder_;
};

TEST_F(FrameStreamTest, ThreeByteSamplesWidenToFourAndKeepTheirSign) {
  std::vector<uint8_t> samples = {0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF};
  mci::WaveFile file = Write({.rate_hz = 48000, .bits = 24, .frames = 3, .samples = samples});
  EXPECT_EQ(Pull<int32_t>(file, 0, 3, {48000, 1, OutputSample::kInt32}),
            (std::vector<int32_t>{0x12345600, INT32_MIN, -256}));
}

TEST_F(FrameStreamTest, EightBitSamplesAreUnsignedAroundTheMiddle) {
  mci::WaveFile file = Write({.bits = 8, .frames = 4, .samples = {0, 128, 255, 64}});
  EXPECT_EQ(Pull<int16_t>(file, 0, 4, {8000, 1, OutputSample::kInt16}),
            (std::vector<int16_t>{-32768, 0, 32512, -16384}));
  EXPECT_EQ(Pull<uint8_t>(file, 1, 3, {8000, 1, OutputSample::kUInt8}),
            (std::vector<uint8_t>{128, 255}));
}

TEST_F(FrameStreamTest, MonoGoesToEveryChannelAndExtraChannelsMixIntoTheLast) {
  mci::WaveFile mono = Write({.bits = 8, .frames = 2, .samples = {192, 64}});
  EXPECT_EQ(Pull<uint8_t>(mono, 0, 2, {8000, 2, OutputSample::kUInt8}),
            (std::vector<uint8_t>{192, 192, 64, 64}));
  mci::WaveFile three = Write({.channels = 3, .bits = 8, .frames = 1, .samples = {10, 100, 200}});
  EXPECT_EQ(Pull<uint8_t>(three, 0, 1, {8000, 2, OutputSample::kUInt8}),
            (std::vector<uint8_t>{10, 150}));
}

TEST_F(FrameStreamTest, RateChangeInterpolatesBetweenNeighbouringFramesAcrossReads) {
  // 10000 frames span several reads of the file; doubling the rate puts a mean between each
  // pair, also at the seams of the reads.
  std::vector<uint8_t> ramp(10000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i % 2 ? 200 : 100);
  mci::WaveFile file = Write({.rate_hz = 4000, .bits = 8, .frames = 10000, .samples = ramp});
  std::vector<uint8_t> out = Pull<uint8_t>(file, 0, 10000, {8000, 1, OutputSample::kUInt8});
  ASSERT_EQ(out.size(), 20000u);
  for (size_t i = 0; i + 2 < out.size(); ++i) {
    uint8_t want = i % 2 ? 150 : ramp[i / 2];
    ASSERT_EQ(out[i], want) << "at output frame " << i;
  }
}

TEST_F(FrameStreamTest, FileCutShortEndsTheStreamWhereItsDataEnds) {
  mci::WaveFile file = Write({.rate_hz = 1000, .bits = 16, .frames = 100});
  std::filesystem::resize_file(file.host_path, file.data_offset + 2 * 40 + 1);
  EXPECT_EQ(Pull<int16_t>(file, 10, 100, {1000, 1, OutputSample::kInt16}).size(), 30u);
}

}  // namespace
