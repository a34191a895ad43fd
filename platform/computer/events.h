// SPDX-License-Identifier: MIT
// What the emulated PC sees happen to the program it runs, told to whoever listens: the event
// log, the alarms, the watchdog. Events are published on the machine's one thread, at the
// emulated moment they happen; a listener must not hold that thread up (the program's time is
// the recording's time).
//
// The events and their fields (the event log's documented names):
//   start             version, drives, linebox
//   recording_opened  line, file (the DOS path), time (the emulated local "YYYY-MM-DDTHH:MM:SS")
//   recording_closed  line, file, bytes, duration (seconds from open to close, 3 decimals)
//   box_failed        (the box's status stopped toggling)
//   box_back
//   alarm             kind (box_failed, stuck_line, silent_line, low_space, abnormal_end), and
//                     the fields of its kind
//   alarm_command     outcome (started, failed, timed_out, exited), and its details
//   runtime_error     number, path (the host path), reason (the system's words)
//   end               cause (exit, signal, power_off), code or signal
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/event_line.h"

namespace computer {

struct Event {
  int64_t local_ms = 0;  // the emulated PC's local time, milliseconds from 1970-01-01 00:00
  std::string name;
  host::EventFields fields;

  // The field's value, "" when the event has none of that name.
  const std::string& Field(const std::string& key) const;
};

class EventBus {
 public:
  using Listener = std::function<void(const Event&)>;

  // Listeners are called in the order they subscribed; one that publishes in turn is fine (its
  // event reaches every listener after the current one has been delivered to all).
  void Subscribe(Listener listener);
  void Publish(Event event);

 private:
  std::vector<Listener> listeners_;
  std::vector<Event> pending_;
  bool delivering_ = false;
};

}  // namespace computer
