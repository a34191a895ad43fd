// SPDX-License-Identifier: MIT
// The IRQ 7 handler and the frame processing over full frames of eight busy lines, against a
// plain copy of the same 228 bytes (memcpy), and against a frame that is read but holds no
// sample.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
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

}  // namespace

BENCHMARK_MAIN();
