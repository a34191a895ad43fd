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
#include "tests/support/temp_folder.h"

namespace recorder_alsa_test {
namespace {

namespace fs = std::filesystem;

constexpr int kRateHz = 8000;
constexpr int kChannels = 8;
constexpr double kLengthS = 40;
constexpr double kLineRate = 7860;
constexpr double kPi = 3.14159265358979323846;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// espeak-ng's voice at 8000 Hz, peaking at half of full scale.
std::vector<float> Speech(const test_support::TempFolder& folder, const std::string& text) {
  const std::string wav = folder / "speech.wav";
  const std::string raw = folder / "speech.raw";
  const std::string command = "espeak-ng -w '" + wav + "' '" + text + "' && sox '" + wav +
                              "' -r 8000 -c 1 -b 16 -e signed-integer -t raw '" + raw + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::vector<uint8_t> bytes = ReadBytes(raw);
  std::vector<float> samples(bytes.size() / 2);
  float peak = 1e-6f;
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = float(int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8)) / 32768.0f;
    peak = std::max(peak, std::abs(samples[i]));
  }
  for (float& s : samples) s *= 0.5f / peak;
  return samples;
}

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
    // The program reads its environment while it runs: the map lives as long as the test.
    auto settings = computer::LoadSettings(
        [this](const char* name) -> const char* {
          auto it = environment_.find(name);
          return it == environment_.end() ? nullptr : it->second.c_str();
        },
        false, error);
    EXPECT_TRUE(settings) << error;
    return settings;
  }

  void Run() {
    std::ofstream raw(folder_ / "capture.raw", std::ios::binary);
    for (size_t i = 0; i < signal_[0].size(); ++i) {
      for (const std::vector<float>& channel : signal_) {
        int16_t s = int16_t(std::lround(std::clamp(channel[i], -1.0f, 0.99997f) * 32768));
        const char bytes[2] = {char(s & 0xFF), char((s >> 8) & 0xFF)};
        raw.write(bytes, 2);
      }
    }
    raw.close();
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

  // The decoded samples of the channel's recordings, in the order they were made.
  std::vector<std::vector<uint8_t>> Recordings(int channel) const {
    std::vector<std::vector<uint8_t>> files;
    fs::path folder = fs::path(folder_ / "c") / std::string(1, common::ChannelDigit(channel));
    if (!fs::is_directory(folder)) return files;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(folder)) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
      common::DecodedRecording decoded = common::DecodeRecording(ReadBytes(path.string()));
      EXPECT_TRUE(decoded.signature_matches) << path;
      files.push_back(decoded.samples);
    }
    return files;
  }

  // The channel at the line's rate, by the offline conversion the call scripts' WAVs take.
  std::vector<float> Reference(int channel) const {
    std::vector<uint8_t> line = linebox::ResampleToLine(signal_[size_t(channel)], kRateHz);
    std::vector<float> values(line.size());
    for (size_t i = 0; i < line.size(); ++i) values[i] = float(line[i]) - 128;
    return values;
  }

  // The last sample above -40 dBFS's amplitude before `to_s`, in seconds: where a call's sound
  // ends.
  double LastSound(int channel, double to_s) const {
    const std::vector<float>& samples = signal_[size_t(channel)];
    for (size_t i = size_t(to_s * kRateHz); i-- > 0;) {
      if (std::abs(samples[i]) > 0.01f) return double(i) / kRateHz;
    }
    return 0;
  }

  test_support::TempFolder folder_;
  std::map<std::string, std::string> environment_;
  std::vector<std::vector<float>> signal_;
};

double Correlation(const std::vector<float>& a, size_t at, const std::vector<uint8_t>& b,
                   size_t count) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < count && at + i < a.size(); ++i) {
    const double x = a[at + i];
    const double y = double(b[i]) - 128;
    ab += x * y;
    aa += x * x;
    bb += y * y;
  }
  return ab / std::sqrt(aa * bb + 1e-9);
}

// Where in the reference the recording begins, searched from `from_s` to `to_s`.
size_t Align(const std::vector<float>& reference, const std::vector<uint8_t>& recording,
             double from_s, double to_s) {
  size_t best = 0;
  double best_correlation = -2;
  const size_t window = std::min<size_t>(recording.size(), size_t(2 * kLineRate));
  for (size_t at = size_t(from_s * kLineRate); at < size_t(to_s * kLineRate); ++at) {
    double c = Correlation(reference, at, recording, window);
    if (c > best_correlation) {
      best_correlation = c;
      best = at;
    }
  }
  return best;
}

TEST_F(RecorderOnAlsa, OneRecordingPerSpokenCallNoneForNoiseOrHum) {
  const std::vector<float> first = Speech(folder_, "Hello, this is the first call on line one.");
  const std::vector<float> second = Speech(folder_, "And a second call, a little later.");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  Add({0, 2.0, first});
  Add({0, 18.0, second});
  Add({5, 4.0, first});
  // A pause of two seconds in a call keeps it one call.
  Add({5, 4.0 + first.size() / double(kRateHz) + 2.0, second});
  std::vector<float> tone(size_t(3 * kRateHz));
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = float(0.25 * std::sin(2 * kPi * 1000 * i / kRateHz));
  Add({1, 3.0, tone});
  uint32_t seed = 1;
  AddAll(2, [&seed](double) {  // white noise at -50 dBFS
    seed = seed * 1664525u + 1013904223u;
    return float((double(seed >> 8) / 16777216.0 - 0.5) * std::sqrt(12.0) * 0.00316 /
                 std::sqrt(2.0));
  });
  AddAll(3, [](double t) { return float(0.00316 * std::sin(2 * kPi * 50 * t)); });  // hum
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
      const size_t at = Align(reference, files[i], start - 0.5, start + 0.5);
      const double correlation = Correlation(reference, at, files[i], files[i].size());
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
