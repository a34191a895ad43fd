// SPDX-License-Identifier: MIT
// The machine's schedule: devices put their next happening (a timer tick, a frame from the line
// box, a key) at a virtual time, and the machine runs them in time order at its interrupt points.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <vector>

namespace pc {

class EventQueue {
 public:
  using Action = std::function<void(int64_t due_ns)>;
  using EventId = uint64_t;
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

  // Runs `action` once the clock has reached `due_ns`. Events due at the same time run in the
  // order they were scheduled, so a run is the same every time.
  EventId Schedule(int64_t due_ns, Action action);
  void Cancel(EventId id);

  int64_t NextDueNs() const { return next_due_ns_; }
  bool Empty() const { return heap_.empty(); }

  // Runs every event due at or before `now_ns`, including those that running events add.
  void RunDue(int64_t now_ns);

 private:
  struct Entry {
    int64_t due_ns;
    EventId id;
    Action action;
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.due_ns != b.due_ns ? a.due_ns > b.due_ns : a.id > b.id;
    }
  };
  std::priority_queue<Entry, std::vector<Entry>, Later> heap_;
  std::vector<EventId> cancelled_;
  int64_t next_due_ns_ = kNever;  // the top of the heap, kept apart for the interrupt points
  EventId next_id_ = 1;
};

}  // namespace pc
