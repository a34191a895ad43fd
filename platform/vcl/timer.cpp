// SPDX-License-Identifier: MIT
#include "platform/vcl/timer.h"

#include <QTimer>

#include "platform/vcl/private/dispatch.h"

namespace vcl {

TTimer::TTimer() : timer_(std::make_unique<QTimer>()) {
  timer_->setTimerType(Qt::CoarseTimer);
  QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { detail::Fire(OnTimer); });
  Restart();
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(int interval_ms) {
  interval_ms_ = std::max(0, interval_ms);
  Restart();
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Restart();
}

void TTimer::Restart() {
  timer_->stop();
  if (enabled_ && interval_ms_ > 0) timer_->start(interval_ms_);
}

}  // namespace vcl
