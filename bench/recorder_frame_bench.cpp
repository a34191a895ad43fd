// SPDX-License-Identifier: MIT
// The IRQ 7 handler and the frame processing over full frames of eight busy lines, against a
// plain copy of the same 228 bytes (memcpy), and against a frame that is read but holds no
// sample. The run ends with the throughput of the handler as a ratio to the copy's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fuzz/recorder_frame_harness.h"

namespace {

constexpr size_t kFrame = 228;
constexpr int kFrames = 4096;

std::vector<uint8_t> BusyFrames() {
  std::mt19937 random(561);
  std::vector<uint8_t> bytes;
  for (int f = 0; f < kFrames; ++f) {
    bytes.insert(bytes.end(), 4, 0xFF);
    for (int pair = 0; pair < 112; ++pair) {
      bytes.push_back(uint8_t(pair % 8));
      bytes.push_back(uint8_t(random()));
    }
  }
  return bytes;
}

void BM_AcquireAndProcessFrame(benchmark::State& state) {
  std::vector<uint8_t> frames = BusyFrames();
  recorder_harness::FrameHarness harness;
  size_t at = 0;
  for (auto _ : state) {
    harness.Interrupt(std::span(frames).subspan(at, kFrame));
    harness.TakeQueuedBlocks(false);
    at = (at + kFrame) % frames.size();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrame));
}
BENCHMARK(BM_AcquireAndProcessFrame);

// A frame of filler only: the same 228 port reads, next to nothing to code.
void BM_AcquireFrameOfFillerOnly(benchmark::State& state) {
  recorder_harness::FrameHarness harness;
  for (auto _ : state) harness.Interrupt({});
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrame));
}
BENCHMARK(BM_AcquireFrameOfFillerOnly);

// The frame processing alone, on frames already in the ring as the handler leaves them: what the
// recorder's coding costs beside the port reads.
void ProcessFramesAlone(benchmark::State& state, const std::vector<uint8_t>& frames) {
  recorder_harness::FrameHarness harness;
  size_t at = 0;
  for (auto _ : state) {
    if (++linerec::write_position > linerec::kRingSlots) linerec::write_position = 1;
    std::memcpy(linerec::SlotData(linerec::write_position), frames.data() + at + 4, kFrame - 4);
    linerec::slot_length[linerec::write_position - 1] = uint16_t(kFrame - 4);
    linerec::ProcessFrame();
    harness.TakeQueuedBlocks(false);
    at = (at + kFrame) % frames.size();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrame));
}

void BM_ProcessFrameAlone(benchmark::State& state) { ProcessFramesAlone(state, BusyFrames()); }
BENCHMARK(BM_ProcessFrameAlone);

void BM_ProcessFrameOfFillerOnly(benchmark::State& state) {
  std::vector<uint8_t> frames(kFrame, 0xFF);
  for (size_t i = 4; i < kFrame; ++i) frames[i] = uint8_t(8 + i % 248);
  ProcessFramesAlone(state, frames);
}
BENCHMARK(BM_ProcessFrameOfFillerOnly);

void BM_PlainCopyOfTheFrame(benchmark::State& state) {
  std::vector<uint8_t> frames = BusyFrames();
  uint8_t slot[kFrame];
  size_t at = 0;
  for (auto _ : state) {
    std::memcpy(slot, frames.data() + at, kFrame);
    benchmark::DoNotOptimize(slot);
    benchmark::ClobberMemory();
    at = (at + kFrame) % frames.size();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrame));
}
BENCHMARK(BM_PlainCopyOfTheFrame);

// Keeps the bytes per second of every benchmark for the ratio printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : benchmark::ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto rate = run.counters.find("bytes_per_second");
      if (run.run_type == Run::RT_Iteration && rate != run.counters.end()) {
        rates_[run.benchmark_name()] = rate->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatio() const {
    auto handler = rates_.find("BM_AcquireAndProcessFrame");
    auto copy = rates_.find("BM_PlainCopyOfTheFrame");
    if (handler == rates_.end() || copy == rates_.end() || handler->second <= 0) return;
    std::printf(
        "AcquireFrame + ProcessFrame: %.1f MB/s; plain copy of the same bytes: %.1f MB/s; "
        "ratio %.5f (the copy is %.0f times faster)\n",
        handler->second / 1e6, copy->second / 1e6, handler->second / copy->second,
        copy->second / handler->second);
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}
