// SPDX-License-Identifier: MIT
// The recorder on lines as installers meet them, through the real ALSA library (its file plugin
// captures a raw file the test writes): mains hum on the lines, which is no call, and a call too
// quiet for the 8-bit line, which the automatic gain brings up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "platform/computer/dos_computer.h"
#include "platform/computer/settings.h"
#include "platform/linebox/private/line_resampler.h"
#include "recorder/linerec.h"
#include "tests/support/line_audio.h"
#include "tests/support/temp_folder.h"

namespace alsa_line_levels_test {
namespace {

namespace fs = std::filesystem;

constexpr int kRateHz = 8000;
constexpr double kLengthS = 24;
constexpr double kLineRate = 7860;

float Tone(double hz, double dbfs, double t) {
  return float(std::pow(10, dbfs / 20) * std::sin(2 * std::numbers::pi * hz * t));
}

class LinesOnAlsa : public ::testing::Test {
 protected:
  ~LinesOnAlsa() override { unsetenv("ALSA_CONFIG_PATH"); }

  void Add(int channel, double start_s, const std::vector<float>& samples) {
    std::vector<float>& line = signal_[size_t(channel)];
    const size_t at = size_t(start_s * kRateHz);
    for (size_t i = 0; i < samples.size() && at + i < line.size(); ++i) line[at + i] += samples[i];
  }

  // linerec at PC_SPEED=max on the file's `signal_.size()` channels, until the exit code at 20 s.
  void Run(std::map<std::string, std::string> box_settings) {
    folder_.Write("capture.raw", test_support::InterleavedS16(signal_));
    const std::string config =
        "pcm.lines {\n type file\n slave.pcm { type null }\n file \"/dev/null\"\n infile \"" +
        folder_ / "capture.raw" + "\"\n format raw\n}\n";
    setenv("ALSA_CONFIG_PATH", folder_.Write("asound.conf", config).c_str(), 1);
    fs::create_directories(folder_ / "c");
    environment_ = {{"PC_DRIVES", "C=" + folder_ / "c"}, {"PC_SPEED", "max"},
                    {"PC_CLOCK", "2005-03-07T09:04:00"}, {"PC_SCREEN", "none"},
                    {"PC_KEYS", "20 5837<Enter>"},       {"LINEBOX", "alsa:lines"}};
    environment_.merge(box_settings);
    std::string error;
    auto settings = test_support::SettingsFrom(environment_, error);
    ASSERT_TRUE(settings) << error;
    computer::DosComputer computer(*settings);
    computer.PowerOffAt(30);
    ASSERT_EQ(computer.Run(&linerec::LinerecMain, {}), 0) << computer.StandardError();
  }

  std::vector<std::vector<uint8_t>> Recordings(int line) const {
    return test_support::RecordingsOfLine(fs::path(folder_ / "c"), line);
  }

  test_support::TempFolder folder_;
  std::map<std::string, std::string> environment_;
  std::vector<std::vector<float>> signal_;
};

// The line's audio at the line's rate before quantisation: the box's conversion, then its DC
// blocker (20 Hz), so the comparison holds the recording against its own sound.
std::vector<float> LineSound(const std::vector<float>& signal) {
  linebox::LineResampler resampler(kRateHz, 1);
  const int channel = 0;
  resampler.Push(signal.data(), int(signal.size()), 1, &channel);
  std::vector<float> line;
  const float pole = float(std::exp(-2 * std::numbers::pi * 20 / kLineRate));
  float in = 0, out = 0, sample = 0;
  while (resampler.FramesMissing(1) == 0) {
    resampler.Produce(&sample);
    out = sample - in + pole * out;
    in = sample;
    line.push_back(out);
  }
  return line;
}

// Hum from the cabling, 50 Hz at -38 dBFS with a little of its third and fifth harmonics, on both
// lines all the time, and a call on line 1: one recording, of the call, and none on line 2.
TEST_F(LinesOnAlsa, HumIsNoCallButTheCallOverItIsRecorded) {
  signal_.assign(2, std::vector<float>(size_t(kLengthS * kRateHz)));
  for (std::vector<float>& line : signal_) {
    for (size_t i = 0; i < line.size(); ++i) {
      const double t = double(i) / kRateHz;
      line[i] = Tone(50, -38, t) + Tone(150, -50, t) + Tone(250, -56, t);
    }
  }
  const std::vector<float> call =
      test_support::SpokenText(folder_, "Hello, this call is on line one, over the hum.");
  ASSERT_FALSE(call.empty());
  constexpr double kCallS = 3;
  Add(0, kCallS, call);
  Run({{"LINEBOX_CHANNELS", "1,2"}});

  EXPECT_TRUE(Recordings(1).empty());
  const std::vector<std::vector<uint8_t>> files = Recordings(0);
  ASSERT_EQ(files.size(), 1u);
  const std::vector<float> reference = LineSound(signal_[0]);
  const size_t at = test_support::AlignRecording(reference, files[0], kCallS - 0.5, kCallS + 0.5);
  EXPECT_NEAR(at / kLineRate, kCallS, 0.15);
  // Over the call: the hold after it is hum alone, less than one step of the recording (7 bits).
  const size_t call_samples = size_t(double(call.size()) / kRateHz * kLineRate);
  EXPECT_GT(test_support::Correlation(reference, at, files[0], call_samples), 0.99);
  // It ends the hold (5 s) after the call's last sound, the hum notwithstanding.
  const double call_end_s = kCallS + test_support::LastSound(call, kRateHz, 1e9);
  const double end_s = (at + files[0].size()) / kLineRate;
  EXPECT_GT(end_s, call_end_s + 5.0 - 0.3);
  EXPECT_LT(end_s, call_end_s + 5.0 + 0.2);
}

// The signal-to-noise ratio of a recording against what the line carried (its speech as the
// box's conversion and DC blocker leave it), over 0.25 s spans of speech, fitting each span's
// gain: the gain may move, the quantisation is what counts. In dB, the spans' mean.
double SegmentalSnrDb(const std::vector<float>& line, size_t at,
                      const std::vector<uint8_t>& recording) {
  const size_t span = size_t(0.25 * kLineRate);
  double sum_db = 0;
  int spans = 0;
  for (size_t from = 0; from + span <= recording.size() && at + from + span <= line.size();
       from += span) {
    double rr = 0, ry = 0;
    for (size_t i = from; i < from + span; ++i) {
      const double r = line[at + i];
      rr += r * r;
      ry += r * (double(recording[i]) - 128) / 128;
    }
    if (10 * std::log10(2 * rr / double(span) + 1e-30) < -60) continue;  // no speech in it
    const double gain = ry / rr;
    double signal = 0, noise = 0;
    for (size_t i = from; i < from + span; ++i) {
      const double fitted = gain * line[at + i];
      const double error = (double(recording[i]) - 128) / 128 - fitted;
      signal += fitted * fitted;
      noise += error * error;
    }
    sum_db += 10 * std::log10(signal / (noise + 1e-30));
    ++spans;
  }
  return spans > 0 ? sum_db / spans : -100;
}

// A quiet call, its speech at -45 dBFS, on two lines of one channel: the first with the automatic
// gain (up to 30 dB), the second without. The second's recording has a handful of sample values
// and its speech barely above the line's quantisation; the first's, brought up to speech level
// after a few seconds, is a recording to listen to.
TEST_F(LinesOnAlsa, AutomaticGainBringsAQuietCallUpFromTheQuantisation) {
  signal_.assign(1, std::vector<float>(size_t(kLengthS * kRateHz)));
  std::vector<float> call = test_support::SpokenText(
      folder_,
      "This is a quiet call. It goes on for a while, so that the gain can follow it. "
      "Nobody raises the voice, and the line is far.");
  ASSERT_FALSE(call.empty());
  double square = 0;
  for (float s : call) square += double(s) * s;
  const double scale = std::sqrt(std::pow(10, -45 / 10.0) / 2 / (square / double(call.size())));
  for (float& s : call) s = float(s * scale);
  constexpr double kCallS = 2;
  Add(0, kCallS, call);
  Run({{"LINEBOX_CHANNELS", "1,1"},
       {"LINEBOX_VOX_DBFS", "-60"},
       {"LINEBOX_AGC", "on,off"},
       {"LINEBOX_GAIN_DB", "30,0"}});

  const std::vector<float> line = LineSound(signal_[0]);
  double snr_db[2] = {};
  size_t values[2] = {};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "with the automatic gain" : "without");
    const std::vector<std::vector<uint8_t>> files = Recordings(i);
    ASSERT_EQ(files.size(), 1u);
    const size_t at = test_support::AlignRecording(line, files[0], kCallS - 0.5, kCallS + 0.5);
    EXPECT_NEAR(at / kLineRate, kCallS, 0.15);
    snr_db[i] = SegmentalSnrDb(line, at, files[0]);
    values[i] = std::set<uint8_t>(files[0].begin(), files[0].end()).size();
  }
  EXPECT_LT(snr_db[1], 8);
  EXPECT_GT(snr_db[0], snr_db[1] + 10);
  EXPECT_LT(values[1], 12u);
  EXPECT_GT(values[0], 4 * values[1]);
}

}  // namespace
}  // namespace alsa_line_levels_test
