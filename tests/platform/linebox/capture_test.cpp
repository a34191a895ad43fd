// SPDX-License-Identifier: MIT
// The box's capture source over a device of the test's own: rate conversion, VOX, what the
// lines send, a device that fails and comes back, a device whose crystal runs 300 ppm fast.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "platform/linebox/capture_lines.h"
#include "platform/linebox/private/line_resampler.h"
#include "platform/linebox/vox.h"
#include "tests/platform/linebox/box_fixture.h"
#include "tests/platform/linebox/fake_capture.h"

namespace linebox_test {
namespace {

constexpr double kLineRate = linebox::kSampleRateHz;

// Converts `seconds` of a sine at `hz` from `rate_hz`; the output's first sample sits on the
// input's first.
std::vector<float> ConvertSine(int rate_hz, double hz, double seconds) {
  linebox::LineResampler resampler(rate_hz, 1);
  std::vector<float> input(size_t(seconds * rate_hz));
  for (size_t i = 0; i < input.size(); ++i) input[i] = Sine(hz, -6, double(i) / rate_hz);
  const int channel = 0;
  resampler.Push(input.data(), int(input.size()), 1, &channel);
  std::vector<float> output;
  float sample = 0;
  while (resampler.FramesMissing(1) == 0) {
    resampler.Produce(&sample);
    output.push_back(sample);
  }
  return output;
}

TEST(LineResampler, PassesTheTelephoneBandAndStopsWhatWouldFoldIntoIt) {
  for (int rate : {8000, 16000, 44100, 48000}) {
    SCOPED_TRACE(rate);
    std::vector<float> speech_band = ConvertSine(rate, 1000, 1.0);
    ASSERT_NEAR(double(speech_band.size()), kLineRate, 40);
    double worst = 0;
    for (size_t n = 200; n + 200 < speech_band.size(); ++n) {
      worst = std::max(worst, double(std::abs(speech_band[n] - Sine(1000, -6, n / kLineRate))));
    }
    EXPECT_LT(worst, 0.005);  // below an 8-bit line's step
    if (rate < 16000) continue;
    // 5 kHz would fold to 2.86 kHz, right in the band.
    std::vector<float> above = ConvertSine(rate, 5000, 1.0);
    double square = 0;
    for (size_t n = 200; n + 200 < above.size(); ++n) square += double(above[n]) * above[n];
    const double dbfs = 10 * std::log10(2 * square / double(above.size() - 400));
    EXPECT_LT(dbfs, -6 - 50);
  }
}

struct VoxCase {
  const char* name;
  double tone_dbfs;
  bool becomes_active;
};

TEST(Vox, OpensAfterTheAttackAndClosesAfterTheHold) {
  const linebox::VoxSettings settings{-40, 0.05, 1.0};
  const VoxCase cases[] = {{"speech level", -20, true},
                           {"just above", -37, true},
                           {"hum below", -50, false},
                           {"just below", -43, false}};
  for (const VoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    linebox::Vox vox(settings, int(kLineRate));
    int first_active = -1;
    int last_active = -1;
    // One second of quiet, one of tone, three of quiet.
    for (int n = 0; n < 5 * int(kLineRate); ++n) {
      const double t = n / kLineRate;
      const float sample = t >= 1 && t < 2 ? Sine(400, c.tone_dbfs, t) : 0.0f;
      if (!vox.Take(sample)) continue;
      if (first_active < 0) first_active = n;
      last_active = n;
    }
    ASSERT_EQ(first_active >= 0, c.becomes_active);
    if (!c.becomes_active) continue;
    // The level rises to the threshold (at once for loud tones), then the attack runs.
    const double rise_s = -0.02 * std::log(1 - std::pow(10, (-40 - c.tone_dbfs) / 10));
    EXPECT_NEAR(first_active / kLineRate, 1.0 + rise_s + 0.05, 0.005);
    // The level falls from the tone's to the threshold's, then the hold runs.
    const double fall_s = 0.02 * std::log(std::pow(10, (c.tone_dbfs + 40) / 10));
    EXPECT_NEAR(last_active / kLineRate, 2.0 + fall_s + 1.0, 0.005);
  }
}

// The box with a capture device on its lines; channel 3 carries a tone from 1 s to 2 s.
class CaptureBox : public BoxOnPort {
 protected:
  void PlugCapture(const FakeCapturePlan& plan, double hold_s) {
    linebox::BoxProgram program;
    program.kind = linebox::BoxProgram::Kind::kAlsa;
    program.capture.device = "fake";
    program.capture.hold_s = {hold_s};
    program.capture.open = FakeOpener(plan, log);
    std::string error;
    ASSERT_TRUE(linebox::ResolveCapture(program.capture, error)) << error;
    Plug(std::move(program));
  }
  linebox::CaptureLines& Capture() { return *static_cast<linebox::CaptureLines*>(box->Source()); }

  FakeCaptureLog log;
};

FakeCapturePlan ToneOnChannel3(double from_s, double to_s) {
  FakeCapturePlan plan;
  plan.signal = [from_s, to_s](int channel, double t) {
    return channel == 2 && t >= from_s && t < to_s ? Sine(1000, -20, t) : 0.0f;
  };
  return plan;
}

TEST_F(CaptureBox, ALineSendsFromItsFirstSoundUntilTheHoldHasPassed) {
  PlugCapture(ToneOnChannel3(1.0, 2.0), 1.0);
  RunUntilSeconds(5);
  for (int line = 1; line <= 8; ++line) {
    if (line != 3) {
      EXPECT_TRUE(line_samples[line].empty()) << line;
    }
  }
  const std::vector<uint8_t>& sent = line_samples[3];
  // From the end of the attack: the rest of the tone, the fall of its level to the threshold
  // (0.09 s), the hold.
  EXPECT_NEAR(sent.size() / kLineRate, 1.0 - 0.05 + 0.092 + 1.0, 0.005);
  // The audio goes out delayed by the VOX's decision, so the call begins with its first sound.
  auto loud = std::find_if(sent.begin(), sent.end(), [](uint8_t s) { return s < 118 || s > 138; });
  ASSERT_NE(loud, sent.end());
  EXPECT_LT((loud - sent.begin()) / kLineRate, 0.03);
  EXPECT_EQ(sent, box->SentSamples(3));
  EXPECT_EQ(Capture().Counts().gap_samples, 0u);
}

TEST_F(CaptureBox, AFailedDeviceStillsTheStatusLineUntilItIsOpenedAgain) {
  bool present = true;
  FakeCapturePlan plan = ToneOnChannel3(1.0, 30.0);
  plan.fail_after_frames = int64_t(2.5 * 8000);
  plan.fail_on_open = 2;  // the box's first; the settings' check was the first
  plan.present = [&present] { return present; };
  PlugCapture(plan, 1.0);
  std::vector<int64_t> changes = StatusChanges(machine, 3 * kSecondNs, kSecondNs / 100);
  present = false;
  const size_t sent_before = line_samples[3].size();
  const size_t irqs_before = irqs.size();
  std::vector<int64_t> dead = StatusChanges(machine, 7 * kSecondNs, kSecondNs / 100);
  const size_t sent_dead = line_samples[3].size();
  EXPECT_EQ(irqs.size(), irqs_before);  // no interrupts either, as a dead box
  present = true;
  std::vector<int64_t> back = StatusChanges(machine, 14 * kSecondNs, kSecondNs / 100);

  EXPECT_GE(changes.size(), 8u);  // every quarter second while the capture ran
  EXPECT_LE(changes.back(), int64_t(2.6 * kSecondNs));
  EXPECT_TRUE(dead.empty());
  EXPECT_EQ(sent_dead, sent_before);
  EXPECT_NEAR(sent_before / kLineRate, 2.5 - 1.05, 0.005);
  EXPECT_EQ(Capture().Counts().failures, 2u);  // the failure, and a try at 5.5 s while gone
  EXPECT_EQ(log.opens, 1 + 1 + 1);  // the check, the first open, the open that found it again
  ASSERT_FALSE(back.empty());
  EXPECT_LE(back.front(), int64_t(8.6 * kSecondNs));  // the next try, three seconds on
  EXPECT_GT(line_samples[3].size(), sent_dead + size_t(3 * kLineRate));  // the tone again
}

// Settings checked while the device was not there meet it only when it appears: what does not
// fit it then is a failure of the box, said and tried again, as the start has passed.
TEST(AwaitedDevice, TakesItsLinesWhenItAppearsOrFailsWithWhatDoesNotFit) {
  struct Row {
    const char* name;
    std::vector<int> channels;
    std::vector<double> threshold_dbfs;
    int device_channels;
    int lines;          // once it is there
    std::string fault;  // "" when it works
  };
  const Row rows[] = {
      {"fits", {}, {-40, -30, -20}, 3, 3, ""},
      {"mapped", {2}, {}, 2, 1, ""},
      {"more values than channels",
       {},
       {-40, -30, -20},
       2,
       0,
       "has 2 channels: LINEBOX_VOX_DBFS has 3 values for 2 lines: give one for all, or one per "
       "line"},
      {"a map past its channels", {1, 3}, {}, 2, 0, "has 2 capture channels"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    bool present = false;
    FakeCaptureLog log;
    FakeCapturePlan plan;
    plan.channels = row.device_channels;
    plan.present = [&present] { return present; };
    linebox::CaptureSettings capture;
    capture.device = "usb";
    capture.channels = row.channels;
    capture.threshold_dbfs = row.threshold_dbfs;
    capture.open = FakeOpener(plan, log);
    std::string error;
    ASSERT_TRUE(linebox::ResolveCaptureOrWait(capture, error)) << error;
    EXPECT_TRUE(capture.lines.empty());
    linebox::CaptureLines lines(capture);
    lines.Start();
    EXPECT_EQ(lines.FaultReason(),
              "ALSA device 'usb' cannot be opened for capture: No such file or directory");
    present = true;
    linebox::FrameSamples frame;
    for (int64_t k = 0; k < int64_t(7 * kLineRate / linebox::kSamplesPerLinePerFrame); ++k) {
      lines.TakeFrame(k, frame);
    }
    EXPECT_EQ(lines.Working(), row.fault.empty());
    EXPECT_EQ(lines.Lines(), row.lines);
    if (row.fault.empty()) {
      EXPECT_EQ(lines.FaultReason(), "");
      EXPECT_EQ(lines.Counts().failures, 1u);  // at the start; the try at 3 s found it
    } else {
      EXPECT_EQ(lines.FaultReason(), "ALSA device 'usb' " + row.fault);
      EXPECT_EQ(lines.Counts().failures, 3u);  // at the start, at 3 s and at 6 s
    }
  }
}

// A device that is there and has fewer channels than mapped: waiting would not mend the map.
TEST(AwaitedDevice, OneThatIsThereButCannotTakeTheMapIsAFaultOfTheSettings) {
  FakeCaptureLog log;
  FakeCapturePlan plan;
  plan.channels = 2;
  linebox::CaptureSettings capture;
  capture.device = "usb";
  capture.channels = {1, 3};
  capture.open = FakeOpener(plan, log);
  std::string error;
  EXPECT_FALSE(linebox::ResolveCaptureOrWait(capture, error));
  EXPECT_EQ(error, "ALSA device 'usb' has 2 capture channels (LINEBOX_CHANNELS maps channel 3)");
}

// A sound card 300 ppm fast against the box's clock, for an emulated hour: the conversion follows
// it, so its buffer never overruns and the lines never wait for input.
TEST(CaptureDrift, ThreeHundredPpmForAnHourNeitherOverrunsNorStarves) {
  int64_t now_ns = 0;
  FakeCaptureLog log;
  FakeCapturePlan plan;
  plan.channels = 2;
  plan.true_rate_hz = 8000 * (1 + 300e-6);
  plan.clock_ns = [&now_ns] { return now_ns; };
  plan.signal = [](int channel, double t) { return Sine(700 + 300 * channel, -20, t); };
  linebox::CaptureSettings capture;
  capture.open = FakeOpener(plan, log);
  std::string error;
  ASSERT_TRUE(linebox::ResolveCapture(capture, error)) << error;
  linebox::CaptureLines lines(capture);
  lines.Start();
  linebox::FrameSamples frame;
  int64_t sent = 0;
  const int64_t frames = int64_t(3600 * kLineRate / linebox::kSamplesPerLinePerFrame);
  for (int64_t k = 0; k < frames; ++k) {
    now_ns = linebox::FrameOffsetNs(k);
    lines.TakeFrame(k, frame);
    sent += std::popcount(frame[0].due);
  }
  EXPECT_EQ(log.overruns, 0u);
  EXPECT_EQ(lines.Counts().gap_samples, 0u);
  EXPECT_LT(lines.Counts().most_ahead, 1000);  // of a 4000-frame buffer
  EXPECT_NEAR(lines.Trim(), 300e-6, 30e-6);
  // Every frame the device made was converted, but what is in hand: none was dropped.
  const double converted_s = double(sent) / kLineRate;
  EXPECT_NEAR(converted_s, 3600 - 0.04 - 0.07, 0.05);  // the reserve, the VOX's decision delay
}

// The capture source alone, started on a two-channel device paced by `now_ns`.
struct PacedLines {
  PacedLines(double true_rate_hz, std::function<int64_t()> clock_ns) {
    FakeCapturePlan plan;
    plan.channels = 2;
    plan.true_rate_hz = true_rate_hz;
    plan.clock_ns = std::move(clock_ns);
    capture.open = FakeOpener(plan, log);
    std::string error;
    EXPECT_TRUE(linebox::ResolveCapture(capture, error)) << error;
    lines = std::make_unique<linebox::CaptureLines>(capture);
    lines->Start();
  }
  FakeCaptureLog log;
  linebox::CaptureSettings capture;
  std::unique_ptr<linebox::CaptureLines> lines;
  linebox::FrameSamples frame;
};

// Live, the emulated PC runs a tenth of a second at a time and then waits for the wall clock:
// the box's frames come in bursts, each finding a tenth of a second of input waiting. The
// conversion still follows the card's crystal, and the lines never wait for input.
TEST(CaptureDrift, FramesInBurstsOfATenthOfASecondFollowTheCrystalWithoutGaps) {
  constexpr int64_t kTurnNs = 100'000'000;
  for (double ppm : {-300.0, 0.0, 300.0}) {
    SCOPED_TRACE(std::to_string(ppm) + " ppm");
    int64_t now_ns = 0;
    PacedLines paced(8000 * (1 + ppm * 1e-6), [&now_ns] { return now_ns; });
    linebox::CaptureLines& lines = *paced.lines;
    const int64_t frames = int64_t(600 * kLineRate / linebox::kSamplesPerLinePerFrame);
    for (int64_t k = 0; k < frames; ++k) {
      now_ns = (linebox::FrameOffsetNs(k) / kTurnNs + 1) * kTurnNs;  // the turn's end
      lines.TakeFrame(k, paced.frame);
    }
    EXPECT_EQ(paced.log.overruns, 0u);
    EXPECT_EQ(lines.Counts().gap_samples, 0u);
    EXPECT_NEAR(lines.Trim(), ppm * 1e-6, 60e-6);
  }
}

// A paced device whose clock stands still delivers nothing, with no error to tell of it: the
// first input of a stream may take a while (a sound server starting its stream), a stream that
// stops after it has run is a device that has failed.
TEST(CaptureStall, AStreamSlowToStartIsWaitedForOneThatStopsHasFailed) {
  struct Row {
    double starts_s, stops_s;
    uint64_t failures;
  };
  for (const Row& row : {Row{1.5, 1e9, 0}, Row{0, 3, 1}}) {
    SCOPED_TRACE(row.starts_s);
    int64_t now_ns = 0;
    PacedLines paced(8000, [&now_ns, row] {
      return std::clamp<int64_t>(now_ns - int64_t(row.starts_s * 1e9), 0,
                                 int64_t(row.stops_s * 1e9));
    });
    linebox::CaptureLines& lines = *paced.lines;
    double failed_s = -1;
    for (int64_t k = 0; k < int64_t(6 * kLineRate / linebox::kSamplesPerLinePerFrame); ++k) {
      now_ns = linebox::FrameOffsetNs(k);
      lines.TakeFrame(k, paced.frame);
      if (!lines.Working() && failed_s < 0) failed_s = now_ns / 1e9;
    }
    EXPECT_EQ(lines.Counts().failures, row.failures);
    if (row.failures > 0) {
      EXPECT_NEAR(failed_s, row.stops_s + 2, 0.05);
    }
  }
}

// The host stalls for `stall_s` 20 s in: the box's frames stand still while the card's clock
// runs on and the device's buffer (a sound server's, ten seconds) holds what comes. The front end
// catches up with a short stall, the emulation running at ten times the wall clock, and after a
// long one goes on from where it was: the device's backlog is then in hand, and a steering for
// crystals would take hours to work it off. Within 10 s of the stall's end the trim follows the
// crystal again; the lines never wait for input; what is left out is that backlog, no more.
TEST(CaptureStall, AfterAHostStallTheSteeringSettlesWithinTenSecondsWithoutGaps) {
  constexpr int64_t kTurnNs = 100'000'000;
  constexpr double kStallAtS = 20;
  constexpr double kPpm = 300;
  struct Row {
    double stall_s;
    bool catches_up;
    double backlog_s;  // what the lines lose
  };
  for (const Row& row : {Row{4, false, 4}, Row{1.5, true, 0}}) {
    SCOPED_TRACE(row.stall_s);
    // The wall clock at the emulated time `v`.
    auto wall_at = [row](double v) {
      if (v < kStallAtS) return v;
      if (!row.catches_up) return v + row.stall_s;
      return std::max(v, kStallAtS + row.stall_s + (v - kStallAtS) * 0.1);
    };
    int64_t now_ns = 0;
    FakeCaptureLog log;
    FakeCapturePlan plan;
    plan.channels = 2;
    plan.true_rate_hz = 8000 * (1 + kPpm * 1e-6);
    plan.buffer_frames = 10 * 8000;
    plan.clock_ns = [&now_ns] { return now_ns; };
    plan.signal = [](int channel, double t) { return Sine(700 + 300 * channel, -20, t); };
    linebox::CaptureSettings capture;
    capture.open = FakeOpener(plan, log);
    std::string error;
    ASSERT_TRUE(linebox::ResolveCapture(capture, error)) << error;
    linebox::CaptureLines lines(capture);
    lines.Start();
    linebox::FrameSamples frame;
    int64_t sent = 0;
    double worst_trim_error = 0;
    double wall_s = 0;
    for (int64_t k = 0; wall_s < 60; ++k) {
      wall_s = wall_at(double(linebox::FrameOffsetNs(k)) / kSecondNs);
      now_ns = (int64_t(wall_s * kSecondNs) / kTurnNs + 1) * kTurnNs;
      lines.TakeFrame(k, frame);
      sent += std::popcount(frame[0].due);
      if (wall_s >= kStallAtS + row.stall_s + 10) {
        worst_trim_error = std::max(worst_trim_error, std::abs(lines.Trim() - kPpm * 1e-6));
      }
    }
    // With the turns' bursts the trim wanders by some tens of ppm about the crystal's.
    EXPECT_LT(worst_trim_error, 100e-6);
    EXPECT_EQ(log.overruns, 0u);
    EXPECT_EQ(lines.Counts().gap_samples, 0u);
    EXPECT_EQ(lines.Counts().backlogs, row.backlog_s > 0 ? 1u : 0u);
    const double skipped_s = double(lines.Counts().skipped_frames) / plan.true_rate_hz;
    EXPECT_NEAR(skipped_s, row.backlog_s, 0.05);
    // Every frame taken from the device went to the lines, was left out, or is in hand (the
    // reserve and a turn's input at most), but the VOX's decision delay.
    const double taken_s = double(log.frames_read) / plan.true_rate_hz;
    const double in_hand_s = taken_s - skipped_s - double(sent) / kLineRate - 0.07;
    EXPECT_GT(in_hand_s, 0.02);
    EXPECT_LT(in_hand_s, 0.04 + 0.1 + 0.02);
  }
}

}  // namespace
}  // namespace linebox_test
