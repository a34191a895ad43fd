// SPDX-License-Identifier: MIT
#include "platform/linebox/occurrences.h"

#include <algorithm>

namespace linebox {

Occurrences::Occurrences(std::vector<Occurrence> spans, int64_t cycle)
    : spans_(std::move(spans)), cycle_(cycle) {
  std::stable_sort(spans_.begin(), spans_.end(),
                   [](const Occurrence& a, const Occurrence& b) { return a.begin < b.begin; });
  for (size_t i = 1; i < spans_.size(); ++i) {
    spans_[i].begin = std::max(spans_[i].begin, spans_[i - 1].end);
    spans_[i].end = std::max(spans_[i].end, spans_[i].begin);
  }
  std::erase_if(spans_, [](const Occurrence& span) { return span.end <= span.begin; });
  while (cycle_ > 0 && !spans_.empty()) {
    Occurrence& last = spans_.back();
    last.end = std::min(last.end, spans_.front().begin + cycle_);
    if (last.end > last.begin) break;
    spans_.pop_back();
  }
  if (!spans_.empty()) current_ = spans_.front();
}

const Occurrence* Occurrences::From(int64_t at) {
  while (next_ < spans_.size()) {
    if (current_.end > at) return &current_;
    if (++next_ == spans_.size() && cycle_ > 0) {
      next_ = 0;
      shift_ += cycle_;
    }
    if (next_ == spans_.size()) break;
    uint64_t serial = current_.serial + 1;
    current_ = spans_[next_];
    current_.begin += shift_;
    current_.end += shift_;
    current_.serial = serial;
  }
  return nullptr;
}

}  // namespace linebox
