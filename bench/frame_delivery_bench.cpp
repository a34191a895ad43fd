// SPDX-License-Identifier: MIT
// How fast the emulated PC delivers the line box's frames at PC_SPEED=max: a handler reads the
// 228 bytes of every frame from the EPP data port, the main program halts between interrupts.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/bios/bios.h"
#include "platform/linebox/box_program.h"
#include "platform/linebox/line_box.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"

namespace {

constexpr double kBoxFramesPerSecond = 8.0 * 7860 / 112;
uint64_t frames_read = 0;
uint32_t checksum = 0;

void ReadWholeFrame() {
  for (int i = 0; i < 228; ++i) checksum += pc::In8(0x37C);
  ++frames_read;
  pc::Out8(0x20, 0x20);
}

void BM_DeliverDemoFrames(benchmark::State& state) {
  const int64_t virtual_seconds = state.range(0);
  std::string error;
  auto program = linebox::ParseSetting("demo", error);
  if (!program) {
    state.SkipWithError(error.c_str());
    return;
  }
  double virtual_total_s = 0;
  frames_read = 0;
  for (auto _ : state) {
    pc::Machine machine;
    bios::PowerOn(machine);
    pc::MachineScope scope(machine);
    linebox::LineBox box(machine, *program);
    box.Start();
    pc::Out8(0x77A, 0x95);
    pc::Out8(0x37A, 0x34);
    pc::SetVector(0x0F, &ReadWholeFrame);
    pc::Out8(0x21, pc::In8(0x21) & 0x7F);
    const int64_t end_ns = virtual_seconds * 1'000'000'000;
    while (machine.NowNs() < end_ns) pc::Halt();
    virtual_total_s += double(virtual_seconds);
  }
  benchmark::DoNotOptimize(checksum);
  state.counters["frames_per_host_s"] =
      benchmark::Counter(double(frames_read), benchmark::Counter::kIsRate);
  state.counters["x_box_rate"] =
      benchmark::Counter(double(frames_read) / kBoxFramesPerSecond, benchmark::Counter::kIsRate);
  state.counters["x_real_time"] = benchmark::Counter(virtual_total_s, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeliverDemoFrames)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
