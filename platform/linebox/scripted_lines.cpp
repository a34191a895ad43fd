// SPDX-License-Identifier: MIT
#include "platform/linebox/private/scripted_lines.h"

#include <algorithm>
#include <array>

namespace linebox {

ScriptedLines::ScriptedLines(const BoxProgram& program, int64_t start_ns)
    : program_(program), lines_(kLines) {
  const int64_t cycle_samples = DurationSamples(program.cycle_ns);
  std::array<std::vector<Occurrence>, kLines> calls;
  for (size_t i = 0; i < program.calls.size(); ++i) {
    const Call& call = program.calls[i];
    if (call.line < 1 || call.line > kLines) continue;
    int64_t begin = FirstSampleAtOrAfter(call.start_ns - start_ns);
    calls[call.line - 1].push_back({begin, begin + DurationSamples(call.duration_ns), int(i)});
  }
  for (int line = 0; line < kLines; ++line) {
    lines_[line].calls = Occurrences(std::move(calls[line]), cycle_samples);
  }
}

void ScriptedLines::TakeFrame(int64_t k, FrameSamples& lines) {
  for (int line = 0; line < kLines; ++line) {
    LineRun& run = lines[line];
    run.due = TakeSamples(lines_[line], k * kSamplesPerLinePerFrame, run.samples.data());
  }
}

// The samples of the frame's 14 that the line's calls have, as a bit mask by position.
uint32_t ScriptedLines::TakeSamples(LineState& line, int64_t first_sample, uint8_t* samples) {
  const int64_t end_sample = first_sample + kSamplesPerLinePerFrame;
  uint32_t due = 0;
  int64_t n = first_sample;
  while (n < end_sample) {
    const Occurrence* call = line.calls.From(n);
    if (!call || call->begin >= end_sample) break;
    if (call->begin > n) n = call->begin;
    if (call->serial != line.stream_serial) {
      line.stream.Reset(program_.calls[call->index].source);
      line.stream_serial = call->serial;
      line.stream_at = call->begin;
    }
    if (line.stream_at < n) line.stream.Skip(n - line.stream_at);  // a call begun before Start
    const int run = int(std::min(end_sample, call->end) - n);
    const int j = int(n - first_sample);
    line.stream.Generate(samples + j, run);
    line.stream_at = n + run;
    due |= ((1u << run) - 1) << j;
    n += run;
  }
  return due;
}

}  // namespace linebox
