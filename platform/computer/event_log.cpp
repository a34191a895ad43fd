// SPDX-License-Identifier: MIT
#include "platform/computer/event_log.h"

#include <unistd.h>

#include <chrono>
#include <cmath>

#include "platform/computer/private/event_log_writer.h"

namespace computer {
namespace {

EventLogWriter::Clock::time_point After(double seconds) {
  return EventLogWriter::Clock::now() + std::chrono::duration_cast<EventLogWriter::Clock::duration>(
                                            std::chrono::duration<double>(seconds));
}

}  // namespace

EventLog::EventLog(EventLogOptions options) : options_(std::move(options)) {
  if (options_.stream_fd < 0 && options_.file.empty()) return;
  EventLogWriter::Options writer;
  // Without a stream of events, what the log says of its file still goes to standard error.
  writer.stream_fd = options_.stream_fd >= 0 ? options_.stream_fd : STDERR_FILENO;
  writer.hold_stream = options_.hold_stream;
  writer.file = options_.file;
  writer.queue_bytes = options_.queue_bytes;
  writer.reopen_check_ns = std::llround(options_.reopen_check_s * 1e9);
  writer_ = std::make_unique<EventLogWriter>(writer);
}

EventLog::~EventLog() {
  if (!writer_) return;
  writer_->ReleaseStream();
  writer_->Finish(After(options_.drain_limit_s));
}

void EventLog::Listen(EventBus& bus) {
  bus.Subscribe([this](const Event& event) { Write(event); });
}

void EventLog::Write(const Event& event) {
  if (!writer_) return;
  std::string line = host::EventLine(event.local_ms, event.name, event.fields) + "\n";
  if (options_.stream_fd >= 0) writer_->Push(EventLogWriter::kStream, event.local_ms, line);
  if (!options_.file.empty()) {
    writer_->Push(EventLogWriter::kFile, event.local_ms, std::move(line));
  }
}

void EventLog::ReleaseStream() {
  if (writer_) writer_->ReleaseStream();
}

bool EventLog::Drain(double limit_s) { return !writer_ || writer_->Drain(After(limit_s)); }

bool EventLog::FileOk() const {
  return !writer_ || options_.file.empty() ||
         (!writer_->FileEverFailed() && writer_->Lost(EventLogWriter::kFile) == 0);
}

uint64_t EventLog::FileLinesLost() const {
  return writer_ ? writer_->Lost(EventLogWriter::kFile) : 0;
}

uint64_t EventLog::StreamLinesLost() const {
  return writer_ && options_.stream_fd >= 0 ? writer_->Lost(EventLogWriter::kStream) : 0;
}

}  // namespace computer
