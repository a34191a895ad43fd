// SPDX-License-Identifier: MIT
#include "platform/pc/event_queue.h"

#include <algorithm>

namespace pc {

EventQueue::EventId EventQueue::Schedule(int64_t due_ns, Action action) {
  EventId id = next_id_++;
  heap_.push(Entry{due_ns, id, std::move(action)});
  next_due_ns_ = heap_.top().due_ns;
  return id;
}

void EventQueue::Cancel(EventId id) { cancelled_.push_back(id); }

void EventQueue::RunDue(int64_t now_ns) {
  while (!heap_.empty() && heap_.top().due_ns <= now_ns) {
    // The heap orders by time and id only, so the action may be moved out before the pop.
    Entry entry = std::move(const_cast<Entry&>(heap_.top()));
    heap_.pop();
    next_due_ns_ = heap_.empty() ? kNever : heap_.top().due_ns;
    if (!cancelled_.empty()) {
      auto it = std::find(cancelled_.begin(), cancelled_.end(), entry.id);
      if (it != cancelled_.end()) {
        cancelled_.erase(it);
        continue;
      }
    }
    entry.action(entry.due_ns);
  }
}

}  // namespace pc
