// SPDX-License-Identifier: MIT
#include "platform/computer/events.h"

namespace computer {

const std::string& Event::Field(const std::string& key) const {
  static const std::string kNone;
  for (const auto& [name, value] : fields) {
    if (name == key) return value;
  }
  return kNone;
}

void EventBus::Subscribe(Listener listener) { listeners_.push_back(std::move(listener)); }

void EventBus::Publish(Event event) {
  pending_.push_back(std::move(event));
  if (delivering_) return;
  delivering_ = true;
  for (size_t next = 0; next < pending_.size(); ++next) {
    Event current = pending_[next];  // a copy: a listener may publish and grow the queue
    for (const Listener& listener : listeners_) listener(current);
  }
  pending_.clear();
  delivering_ = false;
}

}  // namespace computer
