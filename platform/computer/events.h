// SPDX-License-Identifier: MIT
// What the emulated PC sees happen to the program it runs, told to whoever listens: the event
// log, the alarms, the watchdog. Events are published on the machine's one thread, at the
// emulated moment they happen; a listener must not hold that thread up (the program's time is
// the recording's time).
//
// The events and their fields (the event log's documented names):
//   start             version, drives, linebox, seals (the seal folder, or off where there is
//                     none to name: no LINEREC_SEAL_DIR and no home)
//   recording_opened  line, file (the DOS path), time (the moment the name says, local
//                     "YYYY-MM-DDTHH:MM:SS"), host_time (the emulated local moment DOS made the
//                     file, with milliseconds)
//   recording_closed  line, file, bytes, duration (seconds from open to close, 3 decimals)
//   recording_failed  line, file, error (the DOS error), reason (the host's words, or "no free
//                     name"): the call on that line is not recorded
//   recording_back    line: the line's first recording that opened after one failed
//   folder_made       folder (the DOS path): a directory made once the main loop runs (one that
//                     was taken away), or a drive's folder made again
//   marker_stuck      file, action (create, erase), reason: the marker cannot be kept right
//   marker_back       file: it is right again
//   box_failed        reason, where the box can say (a capture device's words): its status
//                     stopped toggling
//   box_back
//   box_backlog       skipped (seconds), reason: after a host stall the capture device handed over
//                     what it held; the box left it out so that the lines go on with current sound
//   alarm             kind (box_failed, stuck_line, silent_line, low_space, recording_failed,
//                     abnormal_end), and the fields of its kind
//   alarm_command     outcome (started, failed, timed_out, exited, stopped: ended at the program's
//                     end within the stop budget), and its details (dropped_bytes: the command's
//                     output past what is kept)
//   alarm_output      kind, line, stream (stdout, stderr), text: a line the command printed (at
//                     most a few kB of them per run)
//   runtime_error     number, path (the host path), reason (the system's words)
//   recording_sealed  line, file, sha256, journal, entry: the closed recording's seal is on the
//                     disk (a moment after recording_closed: it is hashed off the PC's thread)
//   seal_failed       reason, and line and file where it was a recording's: a seal entry could
//                     not be written (the journal, the key) or the recording not read
//   end               cause (exit, signal, power_off), code or signal
//
// The event log adds lines of its own: events_dropped (count, and output or reason: lines it
// could not write, once it writes again), and on standard error event_log_failed and
// event_log_back for a log file that cannot be written and then can.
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
