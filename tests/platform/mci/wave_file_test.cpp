// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/mci/wave_audio_device.h"
#include "tests/platform/mci/wav_builder.h"

namespace {

using mci::Error;
using mci_test::BuildWav;
using mci_test::WavLayout;

class WaveHeaderTest : public ::testing::Test {
 protected:
  WaveHeaderTest() : device_(std::make_shared<mci::VirtualClock>(), nullptr) {
    mci_test::EnsureEventLoop();
  }
  Error OpenBytes(const std::vector<uint8_t>& bytes) {
    mci_test::WriteBytes(folder_.File("x.wav"), bytes);
    return device_.Open(folder_.File("x.wav"));
  }
  mci_test::TempFolder folder_;
  mci::WaveAudioDevice device_;
};

TEST_F(WaveHeaderTest, EveryIntegerWidthAndChannelCountOpensWithItsLength) {
  struct Row {
    uint16_t bits, channels;
    uint32_t rate_hz;
    int64_t frames, length_ms;
  };
  const Row rows[] = {
      {8, 1, 7860, 7860 * 3, 3000}, {8, 2, 11025, 11025, 1000}, {16, 1, 44100, 22050, 500},
      {16, 2, 48000, 1000, 20},     {24, 1, 96000, 9600, 100},  {24, 6, 48000, 48000, 1000},
      {32, 2, 8000, 12345, 1543},   {32, 1, 1000, 1, 1},        {8, 1, 7860, 7, 0},
      {16, 8, 22050, 0, 0},
  };
  for (const Row& row : rows) {
    for (bool extensible : {false, true}) {
      SCOPED_TRACE(testing::Message() << row.bits << " bits, " << row.channels << " channels, "
                                      << row.rate_hz << " Hz, extensible " << extensible);
      WavLayout layout{.channels = row.channels,
                       .rate_hz = row.rate_hz,
                       .bits = row.bits,
                       .frames = row.frames,
                       .extensible = extensible,
                       .extra_chunk = extensible};
      ASSERT_EQ(OpenBytes(BuildWav(layout)), Error::kNone);
      EXPECT_EQ(device_.GetMode(), mci::Mode::kStopped);
      EXPECT_EQ(device_.LengthMs(), row.length_ms);
      EXPECT_EQ(device_.PositionMs(), 0);
      mci::WaveFormat format = device_.Format();
      EXPECT_EQ(format.bits_per_sample, row.bits);
      EXPECT_EQ(format.channels, row.channels);
      EXPECT_EQ(format.sample_rate_hz, row.rate_hz);
    }
  }
}

TEST_F(WaveHeaderTest, DataChunkLongerThanTheFileCountsOnlyTheFramesPresent) {
  // 1000 frames written, 100000 declared, as a recorder that died before fixing its header
  // leaves it; a trailing half frame is not played either.
  WavLayout layout{
      .channels = 2, .rate_hz = 1000, .bits = 16, .frames = 1000, .declared_data = 400000};
  std::vector<uint8_t> bytes = BuildWav(layout);
  bytes.push_back(0x11);
  ASSERT_EQ(OpenBytes(bytes), Error::kNone);
  EXPECT_EQ(device_.LengthMs(), 1000);
}

TEST_F(WaveHeaderTest, FilesThatAreNotIntegerPcmFailToOpen) {
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> not_riff = BuildWav({});
  not_riff[0] = 'X';
  std::vector<uint8_t> not_wave = BuildWav({});
  not_wave[8] = 'A';
  std::vector<uint8_t> no_data = BuildWav({.frames = 0});
  no_data.resize(no_data.size() - 8);
  std::vector<uint8_t> data_before_format;
  mci_test::PutTag(data_before_format, "RIFF");
  mci_test::Put32(data_before_format, 12);
  mci_test::PutTag(data_before_format, "WAVE");
  mci_test::PutTag(data_before_format, "data");
  mci_test::Put32(data_before_format, 0);
  std::vector<uint8_t> cut_in_format = BuildWav({});
  cut_in_format.resize(30);
  const Row rows[] = {
      {"empty file", {}},
      {"not RIFF", not_riff},
      {"not WAVE", not_wave},
      {"float samples", BuildWav({.format_tag = 3, .bits = 32})},
      {"a-law", BuildWav({.format_tag = 6})},
      {"extensible float", BuildWav({.format_tag = 3, .bits = 32, .extensible = true})},
      {"12-bit", BuildWav({.bits = 12, .block_align = 2})},
      {"block align wrong", BuildWav({.channels = 2, .bits = 16, .block_align = 2})},
      {"no channels", BuildWav({.channels = 0, .frames = 0})},
      {"rate 0", BuildWav({.rate_hz = 0})},
      {"no data chunk", no_data},
      {"data before format", data_before_format},
      {"cut inside format", cut_in_format},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(OpenBytes(row.bytes), Error::kInvalidFile);
    EXPECT_FALSE(device_.IsOpen());
    EXPECT_EQ(device_.GetMode(), mci::Mode::kNotReady);
  }
}

TEST_F(WaveHeaderTest, MissingFileFailsWithFileNotFound) {
  EXPECT_EQ(device_.Open(folder_.File("nowhere.wav")), Error::kFileNotFound);
  EXPECT_EQ(device_.Open(folder_.File("")), Error::kFileNotFound) << "a folder";
  EXPECT_EQ(device_.Open(""), Error::kFileNotFound);
  EXPECT_NE(mci::ErrorText(Error::kFileNotFound).find("Не удаётся найти"), std::string::npos);
}

TEST_F(WaveHeaderTest, FailedOpenKeepsTheFileAlreadyOpen) {
  ASSERT_EQ(OpenBytes(BuildWav({.rate_hz = 1000, .frames = 2000})), Error::kNone);
  EXPECT_EQ(device_.Open(folder_.File("nowhere.wav")), Error::kFileNotFound);
  EXPECT_TRUE(device_.IsOpen());
  EXPECT_EQ(device_.LengthMs(), 2000);
}

}  // namespace
