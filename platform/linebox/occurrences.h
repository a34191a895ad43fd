// SPDX-License-Identifier: MIT
// Spans of a line's calls (in samples) or of the box's faults (in nanoseconds), walked forwards
// as the box runs, optionally repeating with a fixed cycle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace linebox {

struct Occurrence {
  int64_t begin = 0;
  int64_t end = 0;      // one past the last position
  int index = 0;        // of the span in the list it was made from
  uint64_t serial = 0;  // counts up by one per occurrence, so a new call can be told from the last
};

class Occurrences {
 public:
  Occurrences() = default;
  // Spans in any order. Spans that touch by rounding are trimmed so that none overlaps the next,
  // nor, with a cycle, the first span of the next cycle.
  Occurrences(std::vector<Occurrence> spans, int64_t cycle);

  // The occurrence that holds `at`, or else the first one after it; nullptr when none is left.
  // `at` never goes backwards from one call to the next.
  const Occurrence* From(int64_t at);

 private:
  std::vector<Occurrence> spans_;
  int64_t cycle_ = 0;
  size_t next_ = 0;
  int64_t shift_ = 0;
  Occurrence current_;
};

}  // namespace linebox
