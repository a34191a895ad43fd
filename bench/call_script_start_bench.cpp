// SPDX-License-Identifier: MIT
// How long a call script of many events takes from its text to the box's first frame: reading
// the script, checking that no two events of a line or of the box overlap, and switching the box
// on. Linear work shows as a steady time per event from 32k to 128k events.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/linebox/box_program.h"
#include "platform/linebox/line_box.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"

namespace {

// Every line busy in turn, a call of two seconds every four on each, and a short fault of the
// box among every 64 events: the shape of a long day's test script.
std::string ScriptOf(int events) {
  std::string script;
  script.reserve(size_t(events) * 24);
  for (int i = 0; i < events; ++i) {
    const std::string start = std::to_string(i / 2) + (i % 2 ? ".5" : "");
    if (i % 64 == 63) {
      script += start + " box garbage 0.25\n";
    } else {
      script +=
          start + " " + std::to_string(i % 8 + 1) + " 2 tone:" + std::to_string(300 + i % 7) + "\n";
    }
  }
  return script;
}

void BM_StartCallScript(benchmark::State& state) {
  const std::string script = ScriptOf(int(state.range(0)));
  for (auto _ : state) {
    std::string error;
    auto program = linebox::ParseCallScript(script, "", error);
    if (!program) {
      state.SkipWithError(error.c_str());
      return;
    }
    pc::Machine machine;
    pc::MachineScope scope(machine);
    linebox::LineBox box(machine, std::move(*program));
    box.Start();
    benchmark::DoNotOptimize(box.FramesSent());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StartCallScript)
    ->Arg(32 << 10)
    ->Arg(64 << 10)
    ->Arg(128 << 10)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
