// SPDX-License-Identifier: MIT
// linerec live (PC_SPEED=realtime) on the lines of a real sound server, for a minute of wall
// time: the test starts a PulseAudio daemon of its own with an 8-channel null sink in
// PulseAudio's own channel map, plays speech with pauses into it on lines 1 and 3 and hum on
// line 6, and the recorder captures the sink's monitor with LINEBOX=pulse:. The calls are
// recorded on exactly the talking lines, one per group of utterances, their audio is what was
// played, and the recorder uses under 3% of one core.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "tests/platform/linebox/sound_server.h"
#include "tests/support/line_audio.h"
#include "tests/support/temp_folder.h"

namespace pulse_realtime_test {
namespace {

namespace fs = std::filesystem;

constexpr int kRateHz = 8000;
constexpr int kChannels = 8;
constexpr double kPlayS = 50;
constexpr double kRecorderS = 62;  // the exit code is typed then
constexpr double kLineRate = 7860;
constexpr double kHoldS = 5;
#if defined(__SANITIZE_ADDRESS__)
constexpr double kMostCpuShare = 0.09;  // the sanitizers' checks triple the recorder's work
#else
constexpr double kMostCpuShare = 0.03;
#endif
using linebox_test::kDefaultEightMap;
using linebox_test::ReadText;
using linebox_test::SoundServer;
using linebox_test::Spawn;

// Where in the reference the recording begins, searched around `near_s`.
size_t Align(const std::vector<float>& reference, const std::vector<uint8_t>& recording,
             double near_s) {
  size_t best = 0;
  double best_correlation = -2;
  const size_t from = size_t(std::max(0.0, near_s - 1.5) * kLineRate);
  for (size_t at = from; at < size_t((near_s + 1.5) * kLineRate); ++at) {
    const double c = test_support::Correlation(reference, at, recording, size_t(kLineRate));
    if (c > best_correlation) {
      best_correlation = c;
      best = at;
    }
  }
  return best;
}

// The live box follows the sound server's clock, and the fill of its input buffer settles in the
// first seconds of a stream: over a call a recording may come out a few ms longer or shorter than
// what was played. So it is compared a tenth of a second at a time, each piece aligned anew
// within a ms of the last (and 0.3% of the time since), the whole within 20 ms of where it began.
// The correlations of the pieces that carry speech.
std::vector<double> PieceByPiece(const std::vector<float>& reference, size_t at,
                                 const std::vector<uint8_t>& recording) {
  constexpr long kPiece = long(0.1 * kLineRate);
  constexpr long kLargestLag = long(0.02 * kLineRate);
  std::vector<double> correlations;
  long lag = 0;
  long aligned_at = 0;
  for (long from = 0; from + kPiece <= long(recording.size()); from += kPiece) {
    const std::vector<uint8_t> piece(recording.begin() + from, recording.begin() + from + kPiece);
    double loudness = 0;
    for (long i = 0; i < kPiece && size_t(long(at) + from + i) < reference.size(); ++i)
      loudness += std::abs(reference[size_t(long(at) + from + i)]);
    if (loudness / kPiece < 2) continue;  // a pause: nothing to align on
    const long slip = long(0.001 * kLineRate) + long(0.003 * double(from - aligned_at));
    double best = -2;
    long best_lag = lag;
    for (long l = std::max(lag - slip, -kLargestLag); l <= std::min(lag + slip, kLargestLag); ++l) {
      if (long(at) + from + l < 0) continue;
      const double c =
          test_support::Correlation(reference, size_t(long(at) + from + l), piece, piece.size());
      if (c > best) {
        best = c;
        best_lag = l;
      }
    }
    lag = best_lag;
    aligned_at = from;
    correlations.push_back(best);
  }
  return correlations;
}

struct Utterance {
  int channel;
  double start_s;
  const std::vector<float>* samples;
};

class PulseLines : public ::testing::Test {
 protected:
  PulseLines() : signal_(kChannels, std::vector<float>(size_t(kPlayS * kRateHz))) {}

  void Add(const Utterance& u) {
    std::vector<float>& channel = signal_[size_t(u.channel)];
    const size_t at = size_t(u.start_s * kRateHz);
    for (size_t i = 0; i < u.samples->size() && at + i < channel.size(); ++i)
      channel[at + i] += (*u.samples)[i];
  }
  std::string WritePlayback() const {
    return folder_.Write("lines.raw", test_support::InterleavedS16(signal_));
  }
  std::vector<std::vector<uint8_t>> Recordings(int channel) const {
    return test_support::RecordingsOfLine(fs::path(folder_ / "c"), channel);
  }
  std::vector<float> Reference(int channel) const {
    return test_support::LineReference(signal_[size_t(channel)], kRateHz);
  }
  double LastSound(int channel, double to_s) const {
    return test_support::LastSound(signal_[size_t(channel)], kRateHz, to_s);
  }

  test_support::TempFolder folder_;
  std::vector<std::vector<float>> signal_;
};

double Seconds(const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; }

TEST_F(PulseLines, RecordsTheTalkingLinesLiveThroughASoundServerAtUnderThreePercentOfACore) {
  const std::vector<float> hello =
      test_support::SpokenText(folder_, "Hello, this is a call on a real line.");
  const std::vector<float> more =
      test_support::SpokenText(folder_, "And after a short pause, some more of it.");
  ASSERT_FALSE(hello.empty());
  ASSERT_FALSE(more.empty());
  const double hello_s = double(hello.size()) / kRateHz;
  const double more_s = double(more.size()) / kRateHz;
  // Line 1: two calls; the first has a pause of two seconds, well inside the hold.
  Add({0, 4.0, &hello});
  Add({0, 4.0 + hello_s + 2.0, &more});
  Add({0, 32.0, &more});
  // Line 3: one call, from the middle of line 1's first to after its end.
  Add({2, 8.0, &more});
  Add({2, 8.0 + more_s + 1.5, &hello});
  for (size_t i = 0; i < signal_[5].size(); ++i)  // hum at -50 dBFS: no call
    signal_[5][i] = float(0.00316 * std::sin(2 * std::numbers::pi * 50 * double(i) / kRateHz));
  const std::string playback = WritePlayback();

  SoundServer server(folder_, {linebox_test::NullSink("lines", kDefaultEightMap)});
  if (!server.Ready()) GTEST_SKIP() << "no sound server: " << server.Said();
  fs::create_directories(folder_ / "c");
  std::vector<std::string> environment = server.Environment();
  for (const std::string& e :
       {"PC_DRIVES=C=" + folder_ / "c", std::string("PC_SPEED=realtime"),
        std::string("PC_SCREEN=none"), std::string("PC_CLOCK=2026-03-09T10:00:00"),
        "PC_KEYS=" + std::to_string(int(kRecorderS)) + " 5837<Enter>", "HOME=" + folder_.Path(),
        "PC_SPEAKER_LOG=" + folder_ / "speaker.log", std::string("LINEBOX=pulse:lines.monitor")})
    environment.push_back(e);
  const auto started = std::chrono::steady_clock::now();
  const pid_t recorder =
      Spawn({std::string(LINEREC_BIN_DIR) + "/linerec"}, environment, folder_ / "linerec.out");
  ASSERT_GT(recorder, 0);
  const pid_t player = server.Play("lines", kDefaultEightMap, playback);
  ASSERT_GT(player, 0);
  int status = 0;
  rusage usage{};
  ASSERT_EQ(::wait4(recorder, &status, 0, &usage), recorder);
  const double wall_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ::waitpid(player, nullptr, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << status << ": " << ReadText(folder_ / "linerec.out");

  const double cpu_share = (Seconds(usage.ru_utime) + Seconds(usage.ru_stime)) / wall_s;
  std::cout << "linerec live on 8 lines of a PulseAudio source: " << wall_s << " s wall, "
            << cpu_share * 100 << "% of one core\n";
  RecordProperty("cpu_percent", std::to_string(cpu_share * 100));
  EXPECT_LT(cpu_share, kMostCpuShare);
  // The box stayed alive all along: no alarm.
  EXPECT_EQ(ReadText(folder_ / "speaker.log").find("on 500"), std::string::npos);

  const size_t expected_files[kChannels] = {2, 0, 1, 0, 0, 0, 0, 0};
  const std::vector<std::vector<double>> starts = {{4.0, 32.0}, {}, {8.0}};
  const std::vector<std::vector<double>> ends = {{20.0, kPlayS}, {}, {kPlayS}};
  for (int channel = 0; channel < kChannels; ++channel) {
    SCOPED_TRACE("line " + std::to_string(channel + 1));
    const std::vector<std::vector<uint8_t>> files = Recordings(channel);
    ASSERT_EQ(files.size(), expected_files[channel]);
    const std::vector<float> reference = Reference(channel);
    for (size_t i = 0; i < files.size(); ++i) {
      const double start = starts[size_t(channel)][i];
      const size_t at = Align(reference, files[i], start);
      const std::vector<double> pieces = PieceByPiece(reference, at, files[i]);
      ASSERT_GE(pieces.size(), 10u) << "call " << i;
      std::vector<double> sorted = pieces;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_GT(sorted[sorted.size() / 2], 0.95) << "call " << i;  // the median piece
      EXPECT_GT(sorted[sorted.size() / 10], 0.9) << "call " << i;  // nine in ten
      EXPECT_NEAR(at / kLineRate, start, 0.15) << "call " << i;
      const double end = (at + files[i].size()) / kLineRate;
      const double sound_end = LastSound(channel, ends[size_t(channel)][i]);
      EXPECT_NEAR(end, sound_end + kHoldS - 0.05, 0.3) << "call " << i;
    }
  }
}

}  // namespace
}  // namespace pulse_realtime_test
