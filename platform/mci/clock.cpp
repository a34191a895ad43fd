// SPDX-License-Identifier: MIT
#include "platform/mci/clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace mci {

RealTimeClock::RealTimeClock() : context_(std::make_unique<QObject>()) {}

RealTimeClock::~RealTimeClock() = default;

int64_t RealTimeClock::NowNs() const {
  using std::chrono::steady_clock;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             steady_clock::now().time_since_epoch())
      .count();
}

Clock::WakeId RealTimeClock::WakeAt(int64_t due_ns, std::function<void()> wake) {
  WakeId id = next_id_++;
  auto* timer = new QTimer(context_.get());
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  // A timer may fire a fraction of a millisecond early; rounding up keeps the end of a play from
  // being seen before the clock has reached it.
  int64_t wait_ns = std::max<int64_t>(0, due_ns - NowNs());
  timer->setInterval(std::chrono::milliseconds((wait_ns + 999'999) / 1'000'000));
  QObject::connect(timer, &QTimer::timeout, context_.get(), [this, id, timer, wake, due_ns] {
    if (NowNs() < due_ns) {
      timer->start(1);
      return;
    }
    timers_.erase(id);
    timer->deleteLater();
    wake();
  });
  timers_[id] = timer;
  timer->start();
  return id;
}

void RealTimeClock::CancelWake(WakeId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  delete it->second;
  timers_.erase(it);
}

Clock::WakeId VirtualClock::WakeAt(int64_t due_ns, std::function<void()> wake) {
  WakeId id = next_id_++;
  wakes_[id] = Wake{due_ns, std::move(wake)};
  return id;
}

void VirtualClock::CancelWake(WakeId id) { wakes_.erase(id); }

void VirtualClock::AdvanceNs(int64_t step_ns) {
  const int64_t target_ns = now_ns_ + step_ns;
  for (;;) {
    auto next = std::min_element(wakes_.begin(), wakes_.end(), [](const auto& a, const auto& b) {
      return a.second.due_ns != b.second.due_ns ? a.second.due_ns < b.second.due_ns
                                                : a.first < b.first;
    });
    if (next == wakes_.end() || next->second.due_ns > target_ns) break;
    now_ns_ = std::max(now_ns_, next->second.due_ns);
    std::function<void()> action = std::move(next->second.action);
    wakes_.erase(next);
    action();
  }
  now_ns_ = target_ns;
}

}  // namespace mci
