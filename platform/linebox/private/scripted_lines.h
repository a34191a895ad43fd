// SPDX-License-Identifier: MIT
// The lines of a call script or of the demonstration: each line plays its calls' sources,
// generated as the frames go out.
#pragma once

#include <vector>

#include "platform/linebox/box_program.h"
#include "platform/linebox/line_source.h"
#include "platform/linebox/occurrences.h"
#include "platform/linebox/private/sample_stream.h"

namespace linebox {

class ScriptedLines : public LineSource {
 public:
  // `program` outlives the source; `start_ns` is the box's first frame on the machine's clock.
  ScriptedLines(const BoxProgram& program, int64_t start_ns);
  void TakeFrame(int64_t k, FrameSamples& lines) override;

 private:
  struct LineState {
    Occurrences calls;  // in samples counted from the box's first frame
    SampleStream stream;
    uint64_t stream_serial = UINT64_MAX;  // the call occurrence the stream is playing
    int64_t stream_at = 0;                // the line's sample the stream gives next
  };
  uint32_t TakeSamples(LineState& line, int64_t first_sample, uint8_t* samples);

  const BoxProgram& program_;
  std::vector<LineState> lines_;
};

}  // namespace linebox
