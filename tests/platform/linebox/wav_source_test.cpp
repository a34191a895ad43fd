// SPDX-License-Identifier: MIT
// WAV files as call sources, followed from the script to the samples read at the port.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "platform/linebox/private/wav_decoder.h"
#include "tests/platform/linebox/box_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_builder.h"

namespace linebox_test {
namespace {

using test_support::BuildWav;
using test_support::Sine;

class WavOnLine : public BoxOnPort {
 protected:
  // Writes `wav` and a script that plays it on line 4 from 0.5 s for its own length.
  void PlugWav(const test_support::Bytes& wav) {
    folder.Write("calls/voice.wav", test_support::AsText(wav));
    std::string script = folder.Write("calls/calls.txt", "0.5 4 - wav:voice.wav\n");
    std::string error;
    auto program = linebox::ParseSetting("script:" + script, error);
    ASSERT_TRUE(program) << error;
    Plug(std::move(*program));
  }
  test_support::TempFolder folder;
};

TEST_F(WavOnLine, LineRateMonoEightBitFileGoesOutByteForByte) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes.push_back(char((i * 37 + i / 256) & 0xFF));
  ASSERT_NO_FATAL_FAILURE(
      PlugWav(BuildWav({.rate_hz = 7860, .bits = 8, .frames = 3000, .wave = [&](int f, int) {
                          return (double(uint8_t(bytes[size_t(f)])) - 128) / 128;
                        }})));
  RunUntilSeconds(1.5);
  EXPECT_EQ(line_samples[4], std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

struct Level {
  size_t count = 0;
  double mean = 0;
  int peak = 0;         // largest distance from 128
  int transitions = 0;  // swings through +-20 around 128, two per cycle
};

Level Measure(const std::vector<uint8_t>& samples) {
  Level level;
  level.count = samples.size();
  int side = 0;
  double sum = 0;
  for (uint8_t s : samples) {
    int centred = int(s) - 128;
    sum += s;
    level.peak = std::max(level.peak, std::abs(centred));
    int now = centred > 20 ? 1 : centred < -20 ? -1 : side;
    if (side != 0 && now != side) ++level.transitions;
    side = now;
  }
  level.mean = samples.empty() ? 0 : sum / double(samples.size());
  return level;
}

struct FormatCase {
  int bits;
  int channels;
  int rate_hz;
};

class WavFormat : public WavOnLine, public ::testing::WithParamInterface<FormatCase> {};

// One second of 500 Hz at half scale, spread unevenly over the channels (their mean is what the
// line gets), converted to 7860 Hz mono 8-bit.
TEST_P(WavFormat, OneSecondOf500HzArrivesAsOneSecondOnTheLine) {
  const FormatCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(
      PlugWav(BuildWav({.channels = uint16_t(c.channels),
                        .rate_hz = uint32_t(c.rate_hz),
                        .bits = uint16_t(c.bits),
                        .frames = c.rate_hz,
                        .wave = [&](int f, int ch) {
                          double share = c.channels == 1 ? 1.0 : ch == 0 ? 1.4 : 0.6;
                          return 0.5 * share * Sine(500, f, c.rate_hz);
                        }})));
  RunUntilSeconds(2);
  Level level = Measure(line_samples[4]);
  EXPECT_EQ(level.count, 7860u);
  EXPECT_NEAR(level.mean, 128, 1);
  EXPECT_NEAR(level.peak, 64, 3);
  EXPECT_NEAR(level.transitions, 1000, 4);
}

INSTANTIATE_TEST_SUITE_P(Formats, WavFormat,
                         ::testing::Values(FormatCase{16, 2, 44100}, FormatCase{8, 1, 8000},
                                           FormatCase{8, 2, 7860}, FormatCase{16, 1, 7860},
                                           FormatCase{24, 1, 48000}, FormatCase{32, 2, 22050},
                                           FormatCase{16, 1, 4000}),
                         [](const auto& info) {
                           return std::to_string(info.param.bits) + "bit" +
                                  std::to_string(info.param.channels) + "ch" +
                                  std::to_string(info.param.rate_hz);
                         });

TEST_F(WavOnLine, ToneAboveTheLinesBandDoesNotFoldIntoIt) {
  // 10 kHz would come back as 2140 Hz from a converter that only interpolates.
  ASSERT_NO_FATAL_FAILURE(PlugWav(BuildWav(
      {.channels = 2, .rate_hz = 44100, .bits = 16, .frames = 44100, .wave = [](int f, int) {
         return 0.8 * Sine(10'000, f, 44100);
       }})));
  RunUntilSeconds(2);
  ASSERT_EQ(line_samples[4].size(), 7860u);
  // The abrupt start and end of the file click for a few samples; between them, nothing.
  std::vector<uint8_t> inside(line_samples[4].begin() + 20, line_samples[4].end() - 20);
  EXPECT_LE(Measure(inside).peak, 1);
}

// A data chunk that claims more than the file holds plays what is there, and the claim alone
// neither refuses the file nor makes room for it.
TEST_F(WavOnLine, DataChunkClaimingFourGigabytesPlaysWhatTheFileHolds) {
  ASSERT_NO_FATAL_FAILURE(PlugWav(BuildWav({.frames = 800, .declared_data = 0xFFFFFFFF})));
  RunUntilSeconds(1);
  EXPECT_EQ(line_samples[4].size(), 786u);
}

struct LengthCase {
  uint32_t rate_hz;
  uint64_t frames;
  const char* fault;
};

// The bound is on the samples the line would get, 12 hours of 7860 a second, whatever the file's
// rate; headers that claim the most a header can still come out as a number of hours.
TEST(LineWav, RefusesRatesBelow4000HzAndMoreThanTwelveHoursOnTheLine) {
  constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
  const LengthCase rows[] = {
      {1, 16, "WAV file at 1 Hz, below 4000 Hz"},
      {0, 0, "WAV file at 0 Hz, below 4000 Hz"},
      {3999, 1, "WAV file at 3999 Hz, below 4000 Hz"},
      {4000, 0, ""},
      {4000, 172'800'000, ""},
      {4000, 172'800'001, "WAV file of 12.1 hours, over 12 hours"},
      {7860, 339'552'000, ""},
      {7860, 339'552'001, "WAV file of 12.1 hours, over 12 hours"},
      {7860, 339'552'000 + 2'829'600, "WAV file of 12.1 hours, over 12 hours"},
      {7860, 339'552'000 + 2'829'601, "WAV file of 12.2 hours, over 12 hours"},
      {48000, 2'073'600'000, ""},
      {48000, 2'073'600'007, "WAV file of 12.1 hours, over 12 hours"},
      {4'294'967'295u, kMost, "WAV file of 1193046.5 hours, over 12 hours"},
      {4000, kMost, "WAV file of 1281023894007.7 hours, over 12 hours"},
  };
  for (const LengthCase& row : rows) {
    EXPECT_EQ(linebox::LineWavFault(row.rate_hz, row.frames), row.fault)
        << row.rate_hz << " Hz, " << row.frames << " frames";
  }
}

class EdgeWav : public WavOnLine, public ::testing::WithParamInterface<test_support::NamedWav> {};

// The viewer's player opens these too; on a line each lasts as long as it does in the file.
TEST_P(EdgeWav, PlaysForTheLengthOfItsData) {
  const test_support::NamedWav& wav = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlugWav(wav.bytes));
  RunUntilSeconds(1 + double(wav.frames) / wav.rate_hz);
  EXPECT_EQ(int64_t(line_samples[4].size()), wav.frames * 7860 / wav.rate_hz);
}

INSTANTIATE_TEST_SUITE_P(EveryReaderTakes, EdgeWav,
                         ::testing::ValuesIn(test_support::WavFilesEveryReaderTakes()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace linebox_test
