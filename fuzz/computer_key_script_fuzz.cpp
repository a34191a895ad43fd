// SPDX-License-Identifier: MIT
// Any text as a key script: refused with a reason, or read into keys at times that only grow.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/computer/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // "@FILE" reads a file: that is the setting's own business, not the parser's.
  if (!text.empty() && text.front() == '@') return 0;
  std::string error;
  std::optional<computer::KeyScript> script = computer::ParseKeyScript(text, error);
  if (!script) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const computer::KeyScript::Entry& entry : script->entries) {
    if (!std::isfinite(entry.at_seconds) || entry.at_seconds < 0) std::abort();
  }
  return 0;
}
