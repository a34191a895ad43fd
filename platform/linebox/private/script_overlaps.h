// SPDX-License-Identifier: MIT
// The rule that no two calls of a line, and no two faults of the box, overlap in a call script.
// A script of a day's test may hold a hundred thousand events; they are checked in one pass
// through an ordered set, so its start costs n log n and not one comparison per pair.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace linebox {

struct ScriptSpan {
  int key = 0;  // the line of a call, 0 for the box's faults
  int64_t start_ns = 0;
  int64_t end_ns = 0;  // after start_ns
  int script_line = 0;
};

struct SpanClash {
  int key = 0;
  int earlier_line = 0;
  int later_line = 0;
};

// Of `spans` in the order they stand in the script, the first one that overlaps an earlier span
// of its key, with the first of those earlier spans in the script; nothing when none overlaps.
// `comparisons`, where given, counts the pairs of spans compared.
std::optional<SpanClash> FirstClash(const std::vector<ScriptSpan>& spans,
                                    int64_t* comparisons = nullptr);

}  // namespace linebox
