// SPDX-License-Identifier: MIT
#include "platform/computer/event_log.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/terminal/host_io.h"

namespace computer {

EventLog::EventLog(EventLogOptions options) : options_(std::move(options)) {
  if (options_.file.empty()) return;
  file_fd_ = ::open(options_.file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  file_ok_ = file_fd_ >= 0;
}

EventLog::~EventLog() {
  ReleaseStream();
  if (file_fd_ >= 0) ::close(file_fd_);
}

void EventLog::Listen(EventBus& bus) {
  bus.Subscribe([this](const Event& event) { Write(event); });
}

void EventLog::Write(const Event& event) {
  std::string line = host::EventLine(event.local_ms, event.name, event.fields) + "\n";
  if (file_fd_ >= 0 && !terminal::HostWrite(file_fd_, line)) file_ok_ = false;
  if (options_.stream_fd < 0) return;
  if (options_.hold_stream) {
    held_ += line;
  } else {
    terminal::HostWrite(options_.stream_fd, line);
  }
}

void EventLog::ReleaseStream() {
  options_.hold_stream = false;
  if (options_.stream_fd >= 0 && !held_.empty()) terminal::HostWrite(options_.stream_fd, held_);
  held_.clear();
}

}  // namespace computer
