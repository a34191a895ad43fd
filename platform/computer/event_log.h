// SPDX-License-Identifier: MIT
// The event log: every event on the bus as one line (host::EventLine) on a stream, standard
// error in the launcher, where the journal of a service keeps it, and appended to a file when
// LINEREC_EVENT_LOG names one. Each line is written whole with one write and nothing is kept in
// a buffer, so a log is complete up to the moment the process is killed. While the full screen
// is up on the same terminal, the stream's lines are held and written once the screen is down.
#pragma once

#include <string>
#include <vector>

#include "platform/computer/events.h"

namespace computer {

struct EventLogOptions {
  int stream_fd = -1;  // -1: no stream
  bool hold_stream = false;
  std::string file;  // "" for none
};

class EventLog {
 public:
  explicit EventLog(EventLogOptions options);
  ~EventLog();  // held lines go out
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Writes every event the bus carries, for as long as the log lives.
  void Listen(EventBus& bus);
  void Write(const Event& event);
  // The held lines go out, and from now on every line goes straight to the stream.
  void ReleaseStream();

  // False once the file could not be opened or a line could not be written to it.
  bool FileOk() const { return file_ok_; }

 private:
  EventLogOptions options_;
  int file_fd_ = -1;
  bool file_ok_ = true;
  std::string held_;
};

}  // namespace computer
