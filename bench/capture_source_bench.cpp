// SPDX-License-Identifier: MIT
// The box's capture source alone: eight channels at 48 kHz converted to the lines' rate, DC
// removed, VOX decided (on the telephone band) and quantised, from a device that never makes it
// wait; the second argument 1 gives every line the automatic gain. The counter x_real_time is
// seconds of audio per second of CPU on one core.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/linebox/capture_device.h"
#include "platform/linebox/capture_lines.h"
#include "platform/linebox/capture_settings.h"
#include "platform/linebox/frame_format.h"

namespace {

constexpr int kRateHz = 48000;
constexpr int kChannels = 8;
constexpr int kLoopSeconds = 2;

// Two seconds of every channel, made once and handed out round and round: the device costs a
// copy, so what is measured is the conversion. Even channels carry syllable-like bursts of a
// voiced tone over a little noise (VOX opens and closes), odd ones only noise below the
// threshold, so both of the VOX's paths and the quantiser's whole range are exercised.
std::vector<float> MakeLoop() {
  std::mt19937 random(7860);
  std::normal_distribution<float> noise(0.0f, 0.003f);
  std::vector<float> loop(size_t(kLoopSeconds) * kRateHz * kChannels);
  for (size_t frame = 0; frame < size_t(kLoopSeconds) * kRateHz; ++frame) {
    const double t = double(frame) / kRateHz;
    const double syllable = std::max(0.0, std::sin(2 * std::numbers::pi * 3 * t));
    for (int c = 0; c < kChannels; ++c) {
      const double pitch = 120 + 15 * c;
      const double voiced = std::sin(2 * std::numbers::pi * pitch * t) +
                            0.5 * std::sin(2 * std::numbers::pi * 3 * pitch * t);
      const double speech = c % 2 == 0 ? 0.3 * syllable * voiced : 0.0;
      loop[frame * kChannels + size_t(c)] = float(speech) + noise(random) + 0.01f;  // with DC
    }
  }
  return loop;
}

class LoopDevice : public linebox::CaptureDevice {
 public:
  explicit LoopDevice(const std::vector<float>& loop) : loop_(loop) {}
  int Channels() const override { return kChannels; }
  int RateHz() const override { return kRateHz; }

  int Read(float* interleaved, int frames, std::string&) override {
    const size_t loop_frames = loop_.size() / kChannels;
    for (int i = 0; i < frames; ++i) {
      const float* from = &loop_[at_ * kChannels];
      for (int c = 0; c < kChannels; ++c) *interleaved++ = from[c];
      at_ = (at_ + 1) % loop_frames;
    }
    return frames;
  }

  std::string Description() const override { return "FLOAT_LE 48000 Hz, 8 channels"; }

 private:
  const std::vector<float>& loop_;
  size_t at_ = 0;
};

void BM_CaptureEightLinesAt48k(benchmark::State& state) {
  const int64_t seconds = state.range(0);
  const bool agc = state.range(1) != 0;
  static const std::vector<float> loop = MakeLoop();
  linebox::CaptureSettings capture;
  capture.device = "bench";
  capture.channels = {1, 2, 3, 4, 5, 6, 7, 8};
  capture.open = [](const std::string&, int, std::string&) {
    return std::make_unique<LoopDevice>(loop);
  };
  if (agc) {
    capture.agc = {true};
    capture.gain_db = {30};
  }
  std::string error;
  if (!linebox::ResolveCapture(capture, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int64_t frames = seconds * linebox::kSampleRateHz / linebox::kSamplesPerLinePerFrame;
  double audio_s = 0;
  uint64_t sent = 0;
  uint32_t checksum = 0;
  for (auto _ : state) {
    linebox::CaptureLines lines(capture);
    lines.Start();
    linebox::FrameSamples frame;
    for (int64_t k = 0; k < frames; ++k) {
      lines.TakeFrame(k, frame);
      for (const linebox::LineRun& run : frame) {
        sent += uint64_t(std::popcount(run.due));
        checksum += run.samples[0];
      }
    }
    audio_s += double(frames * linebox::kSamplesPerLinePerFrame) / linebox::kSampleRateHz;
  }
  benchmark::DoNotOptimize(checksum);
  // Without an open VOX on some lines the bench would measure nothing of the sending path.
  if (sent == 0) state.SkipWithError("no line ever became active");
  state.counters["x_real_time"] = benchmark::Counter(audio_s, benchmark::Counter::kIsRate);
  state.counters["active_share"] =
      double(sent) / (audio_s * linebox::kSampleRateHz * linebox::kLines);
}
// Process CPU time: the source runs on one thread, so this is one core's.
BENCHMARK(BM_CaptureEightLinesAt48k)
    ->Args({60, 0})
    ->Args({60, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
