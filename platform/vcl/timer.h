// SPDX-License-Identifier: MIT
// A timer of the window thread: OnTimer comes every Interval milliseconds while Enabled, as a
// window event among the others (a long handler delays the next tick, ticks do not pile up).
#pragma once

#include <functional>
#include <memory>

class QTimer;

namespace vcl {

class TTimer {
 public:
  TTimer();
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  int Interval() const { return interval_ms_; }
  // 0 stops the timer; a change restarts the count.
  void SetInterval(int interval_ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  std::function<void()> OnTimer;

 private:
  void Restart();

  std::unique_ptr<QTimer> timer_;
  int interval_ms_ = 1000;
  bool enabled_ = true;
};

}  // namespace vcl
