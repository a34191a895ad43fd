// SPDX-License-Identifier: MIT
#include "platform/linebox/box_program.h"
#include "platform/linebox/frame_format.h"

namespace linebox {
namespace {

constexpr int64_t kCycleSeconds = 180;

struct DemoCall {
  int line;
  int start_s;
  int duration_s;
};

// Calls overlap so that several recordings are open at once; line 1 rings twice a cycle; the
// first call begins a few seconds in, when the recorder has finished starting up.
constexpr DemoCall kDemoCalls[] = {
    {1, 4, 30},  {2, 12, 18},  {3, 20, 38},  {4, 41, 15},  {5, 62, 22},
    {6, 76, 35}, {1, 100, 25}, {7, 131, 12}, {8, 139, 28},
};

}  // namespace

BoxProgram DemoProgram() {
  BoxProgram program;
  program.kind = BoxProgram::Kind::kDemo;
  program.cycle_ns = kCycleSeconds * kNsPerSecond;
  uint32_t seed = 1;
  for (const DemoCall& demo : kDemoCalls) {
    Call call;
    call.line = demo.line;
    call.start_ns = demo.start_s * kNsPerSecond;
    call.duration_ns = demo.duration_s * kNsPerSecond;
    call.source.kind = Source::Kind::kSpeech;
    call.source.seed = seed++;
    program.calls.push_back(call);
  }
  return program;
}

}  // namespace linebox
