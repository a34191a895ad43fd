// SPDX-License-Identifier: MIT
// linerec live (PC_SPEED=realtime) on a sound server's source, LINEBOX=pulse:SOURCE, against a
// PulseAudio daemon the test starts. The source's channels are the lines as they are wired,
// whatever its channel map says: speech on channel 1 and a tone on channel 3 are recorded on
// lines 1 and 3 and nowhere else, by a recorder that takes under 3% of a core. A source taken
// away while another sink plays fails the box, with the reason, and nothing of the other sink is
// recorded; once a source of that name is back, the box records from it again.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/linebox/sound_server.h"
#include "tests/support/line_audio.h"
#include "tests/support/temp_folder.h"

namespace recorder_pulse_test {
namespace {

namespace fs = std::filesystem;
using linebox_test::kAuxEightMap;
using linebox_test::kDefaultEightMap;
using linebox_test::NullSink;
using linebox_test::ReadText;
using linebox_test::SoundServer;
using linebox_test::Spawn;

constexpr int kRateHz = 8000;
constexpr int kChannels = 8;
constexpr double kLineRate = 7860;
#if defined(__SANITIZE_ADDRESS__)
constexpr double kMostCpuShare = 0.09;  // the sanitizers' checks triple the recorder's work
#else
constexpr double kMostCpuShare = 0.03;
#endif

std::vector<float> Tone(double hz, double seconds, double amplitude = 0.25) {
  std::vector<float> samples(size_t(seconds * kRateHz));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = float(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / kRateHz));
  return samples;
}

// A tenth of a second of a recording, and whether it carries sound (a pause carries none).
constexpr size_t kPiece = size_t(kLineRate / 10);
bool Loud(const std::vector<uint8_t>& recording, size_t from) {
  double loudness = 0;
  for (size_t i = from; i < from + kPiece; ++i) loudness += std::abs(double(recording[i]) - 128);
  return loudness / kPiece > 2;
}

// The share of the sound pieces' power that is at `hz`, from 0 to 1 (Goertzel). Piece by piece:
// the box follows the server's clock, and a tone comes out a little off its frequency.
double ShareAt(const std::vector<uint8_t>& recording, double hz) {
  const double w = 2 * std::numbers::pi * hz / kLineRate;
  double at_hz = 0, total = 0;
  for (size_t from = 0; from + kPiece <= recording.size(); from += kPiece) {
    if (!Loud(recording, from)) continue;
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + kPiece; ++i) {
      const double x = double(recording[i]) - 128;
      const double s0 = x + 2 * std::cos(w) * s1 - s2;
      s2 = s1;
      s1 = s0;
      total += x * x;
    }
    at_hz += 2 * (s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / double(kPiece);
  }
  return at_hz / (total + 1e-9);
}

// A second of quiet and then `sound`: a recording starts a little before the sound it holds.
std::vector<float> AfterQuiet(const std::vector<float>& sound) {
  std::vector<float> samples(size_t(kRateHz), 0.0f);
  samples.insert(samples.end(), sound.begin(), sound.end());
  return samples;
}

// The median correlation of the recording's sound pieces with `reference`. The first is found
// within two seconds of the reference's start, each next one within 2 ms of where the last was:
// in the first seconds of a stream the box's steering may stretch a call by up to 0.2%.
double MedianCorrelation(const std::vector<float>& reference,
                         const std::vector<uint8_t>& recording) {
  std::vector<double> correlations;
  long lag = 0;
  bool found = false;
  for (size_t from = 0; from + kPiece <= recording.size(); from += kPiece) {
    if (!Loud(recording, from)) continue;
    const std::vector<uint8_t> piece(recording.begin() + long(from),
                                     recording.begin() + long(from + kPiece));
    const long slip = long(0.002 * kLineRate);
    const long lowest = found ? lag - slip : -long(from);
    const long highest = found ? lag + slip : long(2 * kLineRate);
    double best = -2;
    for (long l = lowest; l <= highest; ++l) {
      if (long(from) + l < 0) continue;
      const double c = test_support::Correlation(reference, size_t(long(from) + l), piece, kPiece);
      if (c > best) {
        best = c;
        lag = l;
      }
    }
    found = true;
    correlations.push_back(best);
  }
  if (correlations.empty()) return -2;
  std::sort(correlations.begin(), correlations.end());
  return correlations[correlations.size() / 2];
}

double Seconds(const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; }

class RecorderOnPulse : public ::testing::Test {
 protected:
  // Eight channels of `seconds`, silent but for `sound` on `channel`.
  std::string Channels(const std::string& name, double seconds,
                       const std::vector<std::pair<int, std::vector<float>>>& sounds) const {
    std::vector<std::vector<float>> channels(kChannels,
                                             std::vector<float>(size_t(seconds * kRateHz)));
    for (const auto& [channel, sound] : sounds) {
      std::copy_n(sound.begin(), std::min(sound.size(), channels[0].size()),
                  channels[size_t(channel)].begin());
    }
    return folder_.Write(name, test_support::InterleavedS16(channels));
  }

  pid_t StartRecorder(const SoundServer& server, double exit_s) {
    fs::create_directories(folder_ / "c");
    std::vector<std::string> environment = server.Environment();
    for (const std::string& e :
         {"PC_DRIVES=C=" + folder_ / "c", std::string("PC_SPEED=realtime"),
          std::string("PC_SCREEN=none"), std::string("PC_CLOCK=2026-03-09T10:00:00"),
          "PC_KEYS=" + std::to_string(int(exit_s)) + " 5837<Enter>", "HOME=" + folder_.Path(),
          std::string("LINEBOX=pulse:lines.monitor"), std::string("LINEBOX_VOX_HOLD=2"),
          "LINEREC_EVENT_LOG=" + folder_ / "events.log"})
      environment.push_back(e);
    started_ = std::chrono::steady_clock::now();
    return Spawn({std::string(LINEREC_BIN_DIR) + "/linerec"}, environment, folder_ / "linerec.out");
  }
  void SleepUntil(double seconds) const {
    std::this_thread::sleep_until(started_ + std::chrono::duration<double>(seconds));
  }
  // The recorder's end, its share of a core over its life.
  double AwaitRecorder(pid_t recorder) {
    int status = 0;
    rusage usage{};
    EXPECT_EQ(::wait4(recorder, &status, 0, &usage), recorder);
    const double wall_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << status << ": " << ReadText(folder_ / "linerec.out");
    return (Seconds(usage.ru_utime) + Seconds(usage.ru_stime)) / wall_s;
  }
  std::vector<std::vector<uint8_t>> Recordings(int channel) const {
    return test_support::RecordingsOfLine(fs::path(folder_ / "c"), channel);
  }
  std::vector<std::string> Events(const std::string& name) const {
    std::vector<std::string> lines;
    std::istringstream log(ReadText(folder_ / "events.log"));
    for (std::string line; std::getline(log, line);) {
      if (line.find(" " + name) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }

  test_support::TempFolder folder_;
  std::chrono::steady_clock::time_point started_;
};

class RecorderOnPulseMap : public RecorderOnPulse,
                           public ::testing::WithParamInterface<const char*> {};

// Through ALSA's `pulse` device, speech on channel 1 of the default map was also recorded on
// line 5 and the tone on line 7; with aux0..aux7 nothing was recorded at all.
TEST_P(RecorderOnPulseMap, RecordsEachChannelOnItsOwnLineOnlyAtUnderThreePercentOfACore) {
  const std::string map = GetParam();
  SoundServer server(folder_, {NullSink("lines", map)});
  if (!server.Ready()) GTEST_SKIP() << "no sound server: " << server.Said();
  const std::vector<float> speech =
      test_support::SpokenText(folder_, "Hello, this is a call on line one.");
  ASSERT_FALSE(speech.empty());
  const std::vector<float> spoken = AfterQuiet(speech);
  std::vector<float> tone(size_t(2 * kRateHz), 0.0f);
  const std::vector<float> beep = Tone(1000, 3);
  tone.insert(tone.end(), beep.begin(), beep.end());
  const std::string lines = Channels("lines.raw", 7, {{0, spoken}, {2, tone}});

  const pid_t recorder = StartRecorder(server, 15);
  ASSERT_GT(recorder, 0);
  SleepUntil(4);  // the box has its stream and the null sink its first block
  const pid_t player = server.Play("lines", map, lines);
  ASSERT_GT(player, 0);
  const double cpu_share = AwaitRecorder(recorder);
  ::waitpid(player, nullptr, 0);
  std::cout << "linerec live on 8 lines of a PulseAudio source (" << map << "): " << cpu_share * 100
            << "% of one core\n";
  RecordProperty("cpu_percent", std::to_string(cpu_share * 100));
  EXPECT_LT(cpu_share, kMostCpuShare);
  EXPECT_TRUE(Events("box_failed").empty()) << ReadText(folder_ / "events.log");

  for (int channel = 0; channel < kChannels; ++channel) {
    SCOPED_TRACE("line " + std::to_string(channel + 1));
    const std::vector<std::vector<uint8_t>> files = Recordings(channel);
    ASSERT_EQ(files.size(), channel == 0 || channel == 2 ? 1u : 0u);
    if (files.empty()) continue;
    ASSERT_GT(files[0].size(), size_t(2 * kLineRate));
    if (channel == 0) {
      EXPECT_GT(MedianCorrelation(test_support::LineReference(spoken, kRateHz), files[0]), 0.9);
    } else {
      EXPECT_GT(ShareAt(files[0], 1000), 0.5);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, RecorderOnPulseMap,
                         ::testing::Values(kDefaultEightMap, kAuxEightMap), [](const auto& info) {
                           return std::string(info.index == 0 ? "DefaultMap" : "AuxMap");
                         });

// The server used to move the recorder's stream to the source that was left: every line recorded
// the desk's tone, and the lines' own source, back again, was never recorded from.
TEST_F(RecorderOnPulse, ASourceTakenAwayFailsTheBoxRecordsNothingElseAndIsTakenBackWhenThere) {
  SoundServer server(folder_, {NullSink("desk", kDefaultEightMap), NullSink("lines", kAuxEightMap),
                               "set-default-source desk.monitor"});
  if (!server.Ready()) GTEST_SKIP() << "no sound server: " << server.Said();
  const std::vector<float> speech =
      test_support::SpokenText(folder_, "Hello, this is a call on line one.");
  ASSERT_FALSE(speech.empty());
  const std::string call = Channels("call.raw", double(speech.size()) / kRateHz, {{0, speech}});
  std::vector<std::pair<int, std::vector<float>>> everywhere;
  for (int channel = 0; channel < kChannels; ++channel)
    everywhere.emplace_back(channel, Tone(1000, 32));
  const pid_t desk = server.Play("desk", kDefaultEightMap, Channels("desk.raw", 32, everywhere));
  ASSERT_GT(desk, 0);

  const pid_t recorder = StartRecorder(server, 30);
  ASSERT_GT(recorder, 0);
  SleepUntil(4);
  pid_t player = server.Play("lines", kAuxEightMap, call);
  ::waitpid(player, nullptr, 0);
  SleepUntil(10);
  int status = -1;
  const std::string modules = server.Pactl({"list", "short", "modules"}, &status);
  const size_t sink = modules.find("sink_name=lines");
  ASSERT_NE(sink, std::string::npos) << modules;
  const size_t line = modules.rfind('\n', sink) + 1;
  server.Pactl({"unload-module", modules.substr(line, modules.find('\t', line) - line)}, &status);
  ASSERT_EQ(status, 0);
  SleepUntil(15);
  server.Pactl({"load-module", "module-null-sink", "sink_name=lines", "rate=8000", "channels=8",
                std::string("channel_map=") + kAuxEightMap},
               &status);
  ASSERT_EQ(status, 0);
  SleepUntil(22);  // the box's next try, and the new sink's first block
  player = server.Play("lines", kAuxEightMap, call);
  ::waitpid(player, nullptr, 0);
  AwaitRecorder(recorder);
  ::kill(desk, SIGTERM);
  ::waitpid(desk, nullptr, 0);

  const std::vector<std::string> failed = Events("box_failed");
  ASSERT_EQ(failed.size(), 1u) << ReadText(folder_ / "events.log");
  EXPECT_NE(failed[0].find("reason=\"PulseAudio source 'lines.monitor' failed: removed from the "
                           "sound server (Entity killed)\""),
            std::string::npos)
      << failed[0];
  EXPECT_EQ(Events("box_back").size(), 1u) << ReadText(folder_ / "events.log");
  const std::vector<float> reference = test_support::LineReference(AfterQuiet(speech), kRateHz);
  for (int channel = 0; channel < kChannels; ++channel) {
    SCOPED_TRACE("line " + std::to_string(channel + 1));
    const std::vector<std::vector<uint8_t>> files = Recordings(channel);
    ASSERT_EQ(files.size(), channel == 0 ? 2u : 0u);
    for (const std::vector<uint8_t>& file : files) {
      EXPECT_GT(MedianCorrelation(reference, file), 0.9);
      EXPECT_LT(ShareAt(file, 1000), 0.05);
    }
  }
}

}  // namespace
}  // namespace recorder_pulse_test
