// SPDX-License-Identifier: MIT
// The lines' automatic gain (LINEBOX_AGC=on) over a device of the test's own: it brings a quiet
// call up, moves only while the line sounds, never goes past LINEBOX_GAIN_DB, and leaves a line
// that is loud enough as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/linebox/capture_lines.h"
#include "tests/platform/linebox/box_fixture.h"
#include "tests/platform/linebox/fake_capture.h"

namespace linebox_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Syllables of a voiced sound (harmonics 2 to 12 of 200 Hz, falling as 1/h) rising and falling
// over 0.25 s, one every 0.35 s; `dbfs` is the syllables' mean square, a full-scale sine's at 0.
float Speech(double dbfs, double t) {
  constexpr double kSyllableMeanSquare = 0.2824 * 3 / 8;  // of the sum, of sin^2 as envelope
  const double phase = std::fmod(t, 0.35) / 0.25;
  if (phase >= 1) return 0.0f;
  double voiced = 0;
  for (int h = 2; h <= 12; ++h) voiced += std::sin(2 * kPi * 200 * h * t) / h;
  const double envelope = std::pow(std::sin(kPi * phase), 2);
  const double scale = std::sqrt(std::pow(10, dbfs / 10) / 2 / kSyllableMeanSquare);
  return float(scale * envelope * voiced);
}

// A line's hiss, the same at every run: -75 dBFS.
float Hiss(double t) {
  uint32_t n = uint32_t(std::lround(t * 8000)) * 2654435761u;
  n ^= n >> 15;
  n *= 2246822519u;
  n ^= n >> 13;
  return float((double(n) / 4294967296.0 - 0.5) * std::sqrt(12.0) * std::pow(10, -75 / 20.0) /
               std::sqrt(2.0));
}

// The capture source on one channel, taken by `settings.size()` lines with those settings, frame
// by frame; `look(seconds)` is called once a frame.
struct GainedLines {
  GainedLines(std::function<float(double)> signal, const std::vector<linebox::CaptureLine>& lines) {
    plan.channels = 1;
    plan.signal = [signal = std::move(signal)](int, double t) { return signal(t); };
    capture.open = FakeOpener(plan, log);
    for (size_t i = 0; i < lines.size(); ++i) {
      capture.channels.push_back(1);
      capture.threshold_dbfs.push_back(lines[i].vox.threshold_dbfs);
      capture.gain_db.push_back(lines[i].gain_db);
      capture.agc.push_back(lines[i].agc);
    }
    std::string error;
    EXPECT_TRUE(linebox::ResolveCapture(capture, error)) << error;
    source = std::make_unique<linebox::CaptureLines>(capture);
    source->Start();
    sent.resize(lines.size());
  }
  void RunTo(
      double seconds, const std::function<void(double)>& look = [](double) {}) {
    for (; double(k) * linebox::kSamplesPerLinePerFrame / linebox::kSampleRateHz < seconds; ++k) {
      source->TakeFrame(k, frame);
      for (size_t i = 0; i < sent.size(); ++i) {
        for (int j = 0; j < linebox::kSamplesPerLinePerFrame; ++j) {
          if (frame[i].due >> j & 1) sent[i].push_back(frame[i].samples[size_t(j)]);
        }
      }
      look(double(k) * linebox::kSamplesPerLinePerFrame / linebox::kSampleRateHz);
    }
  }

  FakeCaptureLog log;
  FakeCapturePlan plan;
  linebox::CaptureSettings capture;
  std::unique_ptr<linebox::CaptureLines> source;
  linebox::FrameSamples frame;
  int64_t k = 0;
  std::vector<std::vector<uint8_t>> sent;
};

linebox::CaptureLine Line(double threshold_dbfs, double gain_db, bool agc) {
  linebox::CaptureLine line;
  line.vox.threshold_dbfs = threshold_dbfs;
  line.gain_db = gain_db;
  line.agc = agc;
  return line;
}

// A quiet call, a pause of three seconds (the VOX holds the line), the line idle until 20 s,
// the next call: the gain rises with the speech and stays where it was through the pause and
// the idle line, so their hiss is not brought up; the next call starts at the gain the first
// one left.
TEST(LineGain, RisesWithTheSpeechAndStaysPutThroughPausesAndIdleLines) {
  GainedLines lines(
      [](double t) {
        const bool speaking = (t >= 1 && t < 7) || (t >= 20 && t < 23);
        return Hiss(t) + (speaking ? Speech(-45, t) : 0.0f);
      },
      {Line(-55, 30, true)});
  std::vector<double> gain_db;
  bool closed = false;
  lines.RunTo(23, [&](double t) {
    for (double at : {1.0, 3.0, 7.2, 9.9, 19.9, 22.9}) {
      if (std::abs(t - at) < 0.001) gain_db.push_back(lines.source->AgcGainDb(0));
    }
    closed |= t > 12 && t < 20 && !lines.source->Active(0);
  });
  ASSERT_EQ(gain_db.size(), 6u);
  EXPECT_EQ(gain_db[0], 0);           // before the first word
  EXPECT_GT(gain_db[1], 5);           // two seconds into the call, on its way
  EXPECT_GT(gain_db[2], 18);          // towards the 25 dB that bring -45 dBFS to -20
  EXPECT_EQ(gain_db[3], gain_db[2]);  // the pause
  EXPECT_TRUE(closed);
  EXPECT_EQ(gain_db[4], gain_db[2]);  // the idle line
  EXPECT_GT(gain_db[5], gain_db[2]);
  EXPECT_NEAR(gain_db[5], 25, 3);
}

// Two lines on one channel, one with the automatic gain and one without: a call too quiet for
// the ceiling gets the ceiling and no more; a call already at speech level is left byte for
// byte as the line without it sends it.
TEST(LineGain, NeverPastLineboxGainDbAndALoudCallIsLeftAsItIs) {
  struct Row {
    const char* what;
    double speech_dbfs;
    double ceiling_db;
    double gain_db;  // at the call's end
  };
  const Row rows[] = {{"too quiet for the ceiling", -60, 10, 10}, {"loud", -15, 30, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    GainedLines lines([&row](double t) { return t >= 1 ? Speech(row.speech_dbfs, t) : 0.0f; },
                      {Line(-70, row.ceiling_db, true), Line(-70, 0, false)});
    double most_db = 0;
    lines.RunTo(20, [&](double) { most_db = std::max(most_db, lines.source->AgcGainDb(0)); });
    EXPECT_LE(most_db, row.ceiling_db + 1e-4);
    EXPECT_NEAR(lines.source->AgcGainDb(0), row.gain_db, 0.3);
    EXPECT_EQ(lines.source->AgcGainDb(1), 0);
    ASSERT_GT(lines.sent[0].size(), size_t(18 * linebox::kSampleRateHz));
    EXPECT_EQ(lines.sent[0].size(), lines.sent[1].size());
    if (row.gain_db == 0) {
      EXPECT_EQ(lines.sent[0], lines.sent[1]);
    }
  }
}

}  // namespace
}  // namespace linebox_test
