// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/mci/private/frame_stream.h"
#include "platform/mci/wave_audio_device.h"
#include "tests/platform/mci/mci_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_builder.h"

namespace {

using mci::Error;
using test_support::BuildWav;
using test_support::WavLayout;

class WaveHeaderTest : public ::testing::Test {
 protected:
  WaveHeaderTest() : device_(std::make_shared<mci::VirtualClock>(), nullptr) {
    mci_test::EnsureEventLoop();
  }
  Error OpenBytes(const std::vector<uint8_t>& bytes) {
    test_support::WriteBytes(folder_ / "x.wav", bytes);
    return device_.Open(folder_ / "x.wav");
  }
  test_support::TempFolder folder_;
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
  std::vector<uint8_t> data_without_format = test_support::RiffWave({{"data", {}}});
  std::vector<uint8_t> cut_in_format = BuildWav({});
  cut_in_format.resize(30);
  const Row rows[] = {
      {"empty file", {}},
      {"not RIFF", not_riff},
      {"not WAVE", not_wave},
      {"float samples", BuildWav({.format_tag = 3, .bits = 32})},
      {"a-law", BuildWav({.format_tag = 6})},
      {"extensible float", BuildWav({.format_tag = 3, .bits = 32, .extensible = true})},
      {"block align wrong", BuildWav({.channels = 2, .bits = 16, .block_align = 2})},
      {"no channels", BuildWav({.channels = 0, .frames = 0})},
      {"rate 0", BuildWav({.rate_hz = 0})},
      {"no data chunk", no_data},
      {"data without a format chunk", data_without_format},
      {"cut inside format", cut_in_format},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(OpenBytes(row.bytes), Error::kInvalidFile);
    EXPECT_FALSE(device_.IsOpen());
    EXPECT_EQ(device_.GetMode(), mci::Mode::kNotReady);
  }
}

// A call script plays these on a line; the viewer must open them as well.
TEST_F(WaveHeaderTest, FilesTheLineBoxTakesOpenWithTheirLength) {
  for (const test_support::NamedWav& wav : test_support::WavFilesEveryReaderTakes()) {
    SCOPED_TRACE(wav.name);
    EXPECT_EQ(OpenBytes(wav.bytes), Error::kNone);
    EXPECT_EQ(device_.LengthMs(), device_.IsOpen() ? wav.frames * 1000 / wav.rate_hz : 0);
  }
}

TEST_F(WaveHeaderTest, SamplesNarrowerThanTheirContainerPlayAtTheContainersWidth) {
  // 12-bit samples in the high bits of 16: 0x7FF, -0x800 and 1.
  const std::vector<uint8_t> samples = {0xF0, 0x7F, 0x00, 0x80, 0x10, 0x00};
  test_support::WriteBytes(folder_ / "x.wav",
                           BuildWav({.bits = 12, .frames = 3, .samples = samples}));
  Error error = Error::kNone;
  std::optional<mci::WaveFile> file = mci::ReadWaveFile(folder_ / "x.wav", error);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->format.bits_per_sample, 16);
  mci::FrameStream stream(*file, 0, 3, {8000, 1, mci::OutputSample::kInt16});
  ASSERT_TRUE(stream.OpenSource());
  std::vector<int16_t> played(3);
  ASSERT_EQ(stream.read(reinterpret_cast<char*>(played.data()), 6), 6);
  EXPECT_EQ(played, (std::vector<int16_t>{0x7FF0, -0x8000, 0x10}));
}

TEST_F(WaveHeaderTest, MissingFileFailsWithFileNotFound) {
  EXPECT_EQ(device_.Open(folder_ / "nowhere.wav"), Error::kFileNotFound);
  EXPECT_EQ(device_.Open(folder_ / ""), Error::kFileNotFound) << "a folder";
  EXPECT_EQ(device_.Open(""), Error::kFileNotFound);
  EXPECT_NE(mci::ErrorText(Error::kFileNotFound).find("Не удаётся найти"), std::string::npos);
}

TEST_F(WaveHeaderTest, FailedOpenKeepsTheFileAlreadyOpen) {
  ASSERT_EQ(OpenBytes(BuildWav({.rate_hz = 1000, .frames = 2000})), Error::kNone);
  EXPECT_EQ(device_.Open(folder_ / "nowhere.wav"), Error::kFileNotFound);
  EXPECT_TRUE(device_.IsOpen());
  EXPECT_EQ(device_.LengthMs(), 2000);
}

}  // namespace
