// SPDX-License-Identifier: MIT
// linerec as a whole at PC_SPEED=max: eight lines busy without a pause (noise, the worst case
// for the coder and the disk) for an hour of emulated time. Reports how many times faster than
// real time it ran and how many samples did not reach a file. The time is the recorder's run alone
// (the machine made, run and taken down), as recorder_floor_bench's is its loop alone: the
// folder and the check of what reached the files fall outside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/recording_format.h"
#include "platform/computer/dos_computer.h"
#include "platform/computer/key_script.h"
#include "platform/linebox/box_program.h"
#include "platform/linebox/frame_format.h"
#include "platform/linebox/line_box.h"
#include "recorder/linerec.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
  double wall_seconds = 0;
  int64_t samples_sent = 0;
  int64_t samples_decoded = 0;
  int status = 0;
  int64_t frames_overrun = 0;
};

RunResult RunBusyLines(double seconds, int busy_lines = 8) {
  test_support::TempFolder folder;
  computer::Settings settings;
  settings.speed = computer::Speed::kMax;
  settings.drives.Map('C', folder.Path());
  std::string script;
  for (int line = 1; line <= busy_lines; ++line) {
    script += "1 " + std::to_string(line) + " " + std::to_string(seconds) +
              " noise:" + std::to_string(line) + "\n";
  }
  std::string error;
  settings.line_box = *linebox::ParseCallScript(script, "", error);
  settings.keys = *computer::ParseKeyScript(std::to_string(seconds + 3) + " 5837<Enter>", error);
  settings.environment = [](const char*) -> const char* { return nullptr; };

  RunResult result;
  auto start = std::chrono::steady_clock::now();
  {
    computer::DosComputer computer(settings);
    result.status = computer.Run(&linerec::LinerecMain, {});
    result.frames_overrun = int64_t(computer.Box()->FramesOverrun());
  }
  result.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.samples_sent = busy_lines * linebox::DurationSamples(int64_t(seconds * 1e9));
  for (const auto& entry : fs::recursive_directory_iterator(folder.Path())) {
    if (!entry.is_regular_file() || entry.path().extension() == ".DAT") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    result.samples_decoded += int64_t(common::DecodeRecording(bytes).samples.size());
  }
  return result;
}

void BM_EightBusyLines(benchmark::State& state) {
  const double seconds = double(state.range(0));
  RunResult result;
  for (auto _ : state) {
    result = RunBusyLines(seconds);
    state.SetIterationTime(result.wall_seconds);
  }
  state.counters["times_real_time"] = (seconds + 3) / result.wall_seconds;
  // Each line's last run stays pending in the coder: at most 127 samples a line.
  state.counters["samples_not_in_files"] = double(result.samples_sent - result.samples_decoded);
  state.counters["exit_status"] = result.status;
  state.counters["frames_overrun"] = double(result.frames_overrun);
}
BENCHMARK(BM_EightBusyLines)
    ->Arg(60)
    ->Arg(600)
    ->Arg(3600)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The recorder's usual state: the box works, no line has a call; the frames hold filler only.
void BM_NoCalls(benchmark::State& state) {
  const double seconds = double(state.range(0));
  RunResult result;
  for (auto _ : state) {
    result = RunBusyLines(seconds, 0);
    state.SetIterationTime(result.wall_seconds);
  }
  state.counters["times_real_time"] = (seconds + 3) / result.wall_seconds;
  state.counters["exit_status"] = result.status;
}
BENCHMARK(BM_NoCalls)->Arg(3600)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
