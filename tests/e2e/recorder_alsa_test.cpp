// SPDX-License-Identifier: MIT
// linerec at PC_SPEED=max on the lines of an ALSA device: the file plugin captures an 8-channel
// raw file the test writes (speech from espeak-ng, a tone, low noise, hum, silence) through the
// real ALSA library. One recording per spoken call, none for noise or hum, each recording's
// audio the capture's after the box's conversion, starting and ending where the VOX says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>

#include "common/recording_format.h"
#include "common/recording_name.h"
#include "platform/computer/dos_computer.h"
#include "platform/computer/settings.h"
#include "platform/linebox/line_box.h"
#include "platform/linebox/private/resampler.h"
#include "platform/pc/machine.h"
#include "platform/pc/pit.h"
#include "recorder/linerec.h"
#include "tests/platform/linebox/fake_capture.h"
#include "tests/support/line_audio.h"
#include "tests/support/temp_folder.h"

namespace recorder_alsa_test {
namespace {

namespace fs = std::filesystem;

constexpr int kRateHz = 8000;
constexpr int kChannels = 8;
constexpr double kLengthS = 40;
constexpr double kLineRate = 7860;

struct Sound {
  int channel;
  double start_s;
  std::vector<float> samples;
};

class RecorderOnAlsa : public ::testing::Test {
 protected:
  RecorderOnAlsa() : signal_(kChannels, std::vector<float>(size_t(kLengthS * kRateHz))) {}
  ~RecorderOnAlsa() override { unsetenv("ALSA_CONFIG_PATH"); }

  void Add(const Sound& sound) {
    std::vector<float>& channel = signal_[size_t(sound.channel)];
    const size_t at = size_t(sound.start_s * kRateHz);
    for (size_t i = 0; i < sound.samples.size() && at + i < channel.size(); ++i) {
      channel[at + i] += sound.samples[i];
    }
  }
  void AddAll(int channel, const std::function<float(double)>& signal) {
    for (size_t i = 0; i < signal_[size_t(channel)].size(); ++i) {
      signal_[size_t(channel)][i] += signal(double(i) / kRateHz);
    }
  }

  std::optional<computer::Settings> Settings(const std::string& line_box) {
    fs::create_directories(folder_ / "c");
    environment_ = {{"PC_DRIVES", "C=" + folder_ / "c"}, {"PC_SPEED", "max"},
                    {"PC_CLOCK", "2005-03-07T09:04:00"}, {"PC_SCREEN", "none"},
                    {"PC_KEYS", "36 5837<Enter>"},       {"LINEBOX", line_box}};
    std::string error;
    auto settings = test_support::SettingsFrom(environment_, error);
    EXPECT_TRUE(settings) << error;
    return settings;
  }

  void Run() {
    folder_.Write("capture.raw", test_support::InterleavedS16(signal_));
    const std::string config =
        "pcm.lines {\n type file\n slave.pcm { type null }\n"
        " file \"/dev/null\"\n infile \"" +
        folder_ / "capture.raw" + "\"\n format raw\n}\n";
    setenv("ALSA_CONFIG_PATH", folder_.Write("asound.conf", config).c_str(), 1);
    auto settings = Settings("alsa:lines");
    ASSERT_TRUE(settings);
    computer::DosComputer computer(*settings);
    computer.PowerOffAt(60);
    ASSERT_EQ(computer.Run(&linerec::LinerecMain, {}), 0) << computer.StandardError();
  }

  std::vector<std::vector<uint8_t>> Recordings(int channel) const {
    return test_support::RecordingsOfLine(fs::path(folder_ / "c"), channel);
  }

  // The channel at the line's rate, by the offline conversion the call scripts' WAVs take.
  std::vector<float> Reference(int channel) const {
    return test_support::LineReference(signal_[size_t(channel)], kRateHz);
  }

  double LastSound(int channel, double to_s) const {
    return test_support::LastSound(signal_[size_t(channel)], kRateHz, to_s);
  }

  test_support::TempFolder folder_;
  std::map<std::string, std::string> environment_;
  std::vector<std::vector<float>> signal_;
};

TEST_F(RecorderOnAlsa, OneRecordingPerSpokenCallNoneForNoiseOrHum) {
  const std::vector<float> first =
      test_support::SpokenText(folder_, "Hello, this is the first call on line one.");
  const std::vector<float> second =
      test_support::SpokenText(folder_, "And a second call, a little later.");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  Add({0, 2.0, first});
  Add({0, 18.0, second});
  Add({5, 4.0, first});
  // A pause of two seconds in a call keeps it one call.
  Add({5, 4.0 + first.size() / double(kRateHz) + 2.0, second});
  std::vector<float> tone(size_t(3 * kRateHz));
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = float(0.25 * std::sin(2 * std::numbers::pi * 1000 * i / kRateHz));
  Add({1, 3.0, tone});
  uint32_t seed = 1;
  AddAll(2, [&seed](double) {  // white noise at -50 dBFS
    seed = seed * 1664525u + 1013904223u;
    return float((double(seed >> 8) / 16777216.0 - 0.5) * std::sqrt(12.0) * 0.00316 /
                 std::sqrt(2.0));
  });
  AddAll(3,
         [](double t) { return float(0.00316 * std::sin(2 * std::numbers::pi * 50 * t)); });  // hum
  Run();

  const size_t expected_files[kChannels] = {2, 1, 0, 0, 0, 1, 0, 0};
  const std::vector<std::vector<double>> starts = {{2.0, 18.0}, {3.0}, {}, {}, {}, {4.0}};
  const std::vector<std::vector<double>> ends = {
      {2.0 + first.size() / 8000.0, 18.0 + second.size() / 8000.0}, {6.0}, {}, {}, {},
      {4.0 + (first.size() + second.size()) / 8000.0 + 2.0}};
  for (int channel = 0; channel < kChannels; ++channel) {
    SCOPED_TRACE("line " + std::to_string(channel + 1));
    std::vector<std::vector<uint8_t>> files = Recordings(channel);
    ASSERT_EQ(files.size(), expected_files[channel]);
    const std::vector<float> reference = Reference(channel);
    for (size_t i = 0; i < files.size(); ++i) {
      const double start = starts[size_t(channel)][i];
      const size_t at = test_support::AlignRecording(reference, files[i], start - 0.5, start + 0.5);
      const double correlation =
          test_support::Correlation(reference, at, files[i], files[i].size());
      EXPECT_GT(correlation, 0.99) << "call " << i;
      // Speech's first sound may be a little after the sound file's start; the recording begins
      // at most the attack time before it, or a few ms after its first faint sound.
      EXPECT_NEAR(at / kLineRate, start, 0.15) << "call " << i;
      const double end = (at + files[i].size()) / kLineRate;
      const double sound_end = LastSound(channel, ends[size_t(channel)][i]);
      EXPECT_GT(end, sound_end + 5.0 - 0.3) << "call " << i;  // the hold, 5 s
      EXPECT_LT(end, sound_end + 5.0 + 0.2) << "call " << i;
    }
  }
}

// The device goes in the middle of a call and does not come back: the alarm sounds within 31
// ticks, and the recording is closed with every sample the box sent.
TEST_F(RecorderOnAlsa, ADeviceGoneMidCallSoundsTheAlarmAndClosesTheRecording) {
  constexpr double kTickSeconds = 65536.0 / 1193182.0;
  constexpr double kFailS = 5.0;
  auto settings = Settings("off");
  ASSERT_TRUE(settings);
  linebox_test::FakeCaptureLog log;
  linebox_test::FakeCapturePlan plan;
  plan.signal = [](int channel, double t) {
    return channel == 0 && t >= 1 ? linebox_test::Sine(800, -20, t) : 0.0f;
  };
  plan.fail_after_frames = int64_t(kFailS * kRateHz);
  plan.present = [&log] { return log.opens < 2; };  // the check, then the box's open
  settings->line_box.kind = linebox::BoxProgram::Kind::kAlsa;
  settings->line_box.capture.device = "usb";
  settings->line_box.capture.open = linebox_test::FakeOpener(plan, log);
  std::string error;
  ASSERT_TRUE(linebox::ResolveCapture(settings->line_box.capture, error)) << error;
  computer::DosComputer computer(*settings);
  computer.Box()->RecordSentSamples(true);
  pc::Machine& machine = computer.Machine();
  double alarm_s = -1;
  machine.Timer().SetSpeakerListener([&](bool on, double hz) {
    if (on && alarm_s < 0 && std::abs(hz - 500) < 1) alarm_s = machine.NowNs() / 1e9;
  });
  computer.PowerOffAt(60);
  ASSERT_EQ(computer.Run(&linerec::LinerecMain, {}), 0) << computer.StandardError();

  ASSERT_GT(alarm_s, 0);
  EXPECT_LE(alarm_s, kFailS + 31 * kTickSeconds + 0.02);
  std::vector<std::vector<uint8_t>> files = Recordings(0);
  ASSERT_EQ(files.size(), 1u);
  const std::vector<uint8_t>& sent = computer.Box()->SentSamples(1);
  EXPECT_NEAR(sent.size() / kLineRate, kFailS - 1.05, 0.01);
  // Every sample sent is in the file, but the coder's last run, which no later call takes.
  EXPECT_LE(files[0].size(), sent.size());
  EXPECT_GE(files[0].size() + 300, sent.size());
  for (size_t i = 0; i < files[0].size(); ++i) ASSERT_EQ(files[0][i], sent[i] & 0xFE) << i;
}

}  // namespace
}  // namespace recorder_alsa_test
