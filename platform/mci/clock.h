// SPDX-License-Identifier: MIT
// The time base of playback. On a real machine it is the host's monotonic clock and wake-ups come
// from timers of the thread's event loop; tests use a virtual clock that only moves when stepped,
// so every position and every end of a play is reproducible to the nanosecond.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QObject;

namespace mci {

class Clock {
 public:
  using WakeId = uint64_t;
  virtual ~Clock() = default;

  virtual int64_t NowNs() const = 0;
  // Calls `wake` once the clock has reached `due_ns`, never from inside WakeAt itself (a real
  // clock on a later turn of the event loop, a virtual one inside the step that reaches it).
  virtual WakeId WakeAt(int64_t due_ns, std::function<void()> wake) = 0;
  virtual void CancelWake(WakeId id) = 0;
};

// Host monotonic time; wake-ups are timers of the calling thread's event loop.
class RealTimeClock final : public Clock {
 public:
  RealTimeClock();
  ~RealTimeClock() override;
  int64_t NowNs() const override;
  WakeId WakeAt(int64_t due_ns, std::function<void()> wake) override;
  void CancelWake(WakeId id) override;

 private:
  std::unique_ptr<QObject> context_;
  std::map<WakeId, QObject*> timers_;
  WakeId next_id_ = 1;
};

// Starts at 0 and moves only through Advance. Wake-ups due within a step run inside Advance, in
// time order, each with the clock standing at its due time.
class VirtualClock final : public Clock {
 public:
  int64_t NowNs() const override { return now_ns_; }
  WakeId WakeAt(int64_t due_ns, std::function<void()> wake) override;
  void CancelWake(WakeId id) override;

  void AdvanceNs(int64_t step_ns);
  void AdvanceMs(int64_t step_ms) { AdvanceNs(step_ms * 1'000'000); }

 private:
  struct Wake {
    int64_t due_ns;
    std::function<void()> action;
  };
  int64_t now_ns_ = 0;
  std::map<WakeId, Wake> wakes_;
  WakeId next_id_ = 1;
};

}  // namespace mci
