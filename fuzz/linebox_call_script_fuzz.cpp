// SPDX-License-Identifier: MIT
// Any text as a call script: refused with a reason, or read into calls and faults on lines 1 to 8
// with times and lengths the box can play.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linebox/box_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  // A folder that is not there: a wav: source names no file the fuzzer could make the box read.
  std::optional<linebox::BoxProgram> program =
      linebox::ParseCallScript(text, "/nonexistent/linerec-fuzz", error);
  if (!program) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const linebox::Call& call : program->calls) {
    if (call.line < 1 || call.line > 8) std::abort();
    if (call.start_ns < 0 || call.duration_ns < 0) std::abort();
  }
  return 0;
}
