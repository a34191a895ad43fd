// SPDX-License-Identifier: MIT
// The event log: every event on the bus as one line (host::EventLine) on a stream, standard
// error in the launcher, where the journal of a service keeps it, and appended to a file when
// LINEREC_EVENT_LOG names one. The PC's thread only queues a line; a thread of the log's own
// writes it, so neither a stream whose reader stalls (a stuck journal) nor a file that fails
// holds up the emulated PC. A line goes out whole, a moment after its event. While the full
// screen is up on the same terminal, the stream's lines are held and written once it is down.
//
// The file is opened again when its path no longer names the open file (logrotate renamed or
// deleted it), looked at every `reopen_check_s` and before every line after a failure. The log
// says what became of its own lines, in the same line form:
//   events_dropped    count: lines left out of this output because its queue was full (the
//                     stream's reader stopped); in the file after a failure, also reason; at
//                     the end, in the file, output=stream for the lines the drain's limit left
//                     unwritten on the stream
//   event_log_failed  output (file, stream), file, reason: lines are not reaching that output;
//                     once, on the stream for the file and in the file for the stream
//   event_log_back    output, file, count (lines missing from it): the file takes lines again
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/computer/events.h"

namespace computer {

class EventLogWriter;

struct EventLogOptions {
  int stream_fd = -1;  // -1: no stream
  bool hold_stream = false;
  std::string file;  // "" for none
  double reopen_check_s = 2;
  size_t queue_bytes = 256 * 1024;  // for each output
  // How long the end waits for lines still queued: a stalled stream must not hold the stop.
  double drain_limit_s = 2;
};

class EventLog {
 public:
  explicit EventLog(EventLogOptions options);
  // Held lines go out, then what is queued: to the stream for at most drain_limit_s, to the
  // file all of it.
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Writes every event the bus carries, for as long as the log lives.
  void Listen(EventBus& bus);
  // Never waits on the outputs.
  void Write(const Event& event);
  // The held lines go out, and from now on every line goes straight to the stream.
  void ReleaseStream();
  // Waits until every line so far (and not held) has been written or given up, at most
  // `limit_s`; true when they all have.
  bool Drain(double limit_s);

  // False once the file could not be opened or a line could not be written to it.
  bool FileOk() const;
  // Lines that did not reach the file, or the stream: left out of a full queue, refused by a
  // failed output, or still queued at the end.
  uint64_t FileLinesLost() const;
  uint64_t StreamLinesLost() const;

 private:
  EventLogOptions options_;
  std::unique_ptr<EventLogWriter> writer_;
};

}  // namespace computer
