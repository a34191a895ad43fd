// SPDX-License-Identifier: MIT
#include "platform/computer/private/event_log_writer.h"

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

namespace computer {
namespace {

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The host's signals are the PC thread's to take (its shut-down handlers), and a stream whose
// reader has gone answers EPIPE here instead of ending the process with SIGPIPE.
template <typename Body>
std::thread ThreadWithoutSignals(Body body) {
  sigset_t every, before;
  sigfillset(&every);
  pthread_sigmask(SIG_SETMASK, &every, &before);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

}  // namespace

// The event lines a queued line stands for: itself, or those an events_dropped line counts.
uint64_t EventLogWriter::LinesOf(const Line& line) {
  return line.stands_for > 0 ? line.stands_for : 1;
}

namespace {

const char* NameOf(EventLogWriter::Output output) {
  return output == EventLogWriter::kStream ? "stream" : "file";
}

}  // namespace

EventLogWriter::EventLogWriter(const Options& options)
    : queue_bytes_(options.queue_bytes), wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (options.stream_fd >= 0) {
    stream_ = std::make_unique<StreamOutput>(options.stream_fd);
    queues_[kStream].present = true;
    queues_[kStream].held = options.hold_stream;
  }
  if (!options.file.empty()) {
    file_ = std::make_unique<FileOutput>(options.file, options.reopen_check_ns);
    queues_[kFile].present = true;
    file_ever_failed_ = file_->Failed();
  }
  thread_ = ThreadWithoutSignals([this] { Loop(); });
}

EventLogWriter::~EventLogWriter() {
  Finish(Clock::now());
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void EventLogWriter::Wake() const {
  uint64_t one = 1;
  if (wake_fd_ >= 0) (void)!::write(wake_fd_, &one, sizeof one);
}

void EventLogWriter::Push(Output output, int64_t local_ms, std::string text) {
  Queue& queue = queues_[output];
  if (!queue.present) return;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (!queue.held && (queue.refused > 0 || queue.bytes + text.size() > queue_bytes_)) {
      ++queue.refused;
      queue.refused_ms = local_ms;
      ++queue.lost;
      return;
    }
    wake = queue.lines.empty();
    queue.bytes += text.size();
    queue.lines.push_back({local_ms, std::move(text), 0});
    if (!queue.held) idle_ = false;
  }
  if (wake) Wake();
}

void EventLogWriter::ReleaseStream() {
  {
    std::lock_guard lock(mutex_);
    Queue& queue = queues_[kStream];
    if (!queue.held) return;
    queue.held = false;
    if (!queue.lines.empty()) idle_ = false;
  }
  Wake();
}

bool EventLogWriter::Drain(Clock::time_point deadline) {
  if (!thread_.joinable()) return true;
  std::unique_lock lock(mutex_);
  return idle_changed_.wait_until(lock, deadline, [this] { return idle_; });
}

void EventLogWriter::Finish(Clock::time_point deadline) {
  if (!thread_.joinable()) return;
  Drain(deadline);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Wake();
  thread_.join();
  FlushFile();
  ReportLeftOver(kStream);
  ReportLeftOver(kFile);
}

// A file takes what it is given at the pace of the disk, never of a reader: what the drain's
// limit left of its lines is written still.
void EventLogWriter::FlushFile() {
  Queue& queue = queues_[kFile];
  while (queue.present) {
    {
      std::lock_guard lock(mutex_);
      TakeQueued();
    }
    if (queue.batch.empty()) return;
    WriteFile();
  }
}

void EventLogWriter::Loop() {
  while (true) {
    {
      std::lock_guard lock(mutex_);
      bool idle = TakeQueued();
      if (idle && !idle_) idle_changed_.notify_all();
      idle_ = idle;
      if (stopping_) return;
    }
    if (queues_[kStream].batch.empty() && queues_[kFile].batch.empty()) {
      Wait(false);
      continue;
    }
    WriteFile();
    if (!WriteStream()) Wait(true);
  }
}

// Under the lock: an output whose batch is written takes what has been queued since, and the
// word on what its full queue left out. True when there is nothing to write.
bool EventLogWriter::TakeQueued() {
  for (Queue& queue : queues_) {
    if (!queue.present || queue.held || !queue.batch.empty()) continue;
    queue.batch.swap(queue.lines);
    if (queue.refused == 0) continue;
    std::string notice = host::EventLine(queue.refused_ms, "events_dropped",
                                         {{"count", std::to_string(queue.refused)}}) +
                         "\n";
    queue.bytes += notice.size();
    queue.batch.push_back({queue.refused_ms, std::move(notice), queue.refused});
    queue.refused = 0;
  }
  return queues_[kStream].batch.empty() && queues_[kFile].batch.empty();
}

void EventLogWriter::Wait(bool for_stream_room) {
  pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {stream_ ? stream_->PollFd() : -1, POLLOUT, 0}};
  ::poll(fds, for_stream_room ? 2 : 1, -1);
  uint64_t count = 0;
  (void)!::read(wake_fd_, &count, sizeof count);
}

void EventLogWriter::WriteFile() {
  Queue& queue = queues_[kFile];
  if (queue.batch.empty()) return;
  if (file_->Failed()) return WriteFileLineByLine();
  std::string text;
  for (const Line& line : queue.batch) text += line.text;
  if (file_->Append(text, NowNs())) {
    Consume(queue, text.size());
    return;
  }
  int64_t local_ms = queue.batch.front().local_ms;
  GiveUp(queue, file_unreported_);
  TellFileFailed(local_ms);
}

void EventLogWriter::TellFileFailed(int64_t local_ms) {
  file_ever_failed_ = true;
  if (file_failure_told_) return;
  file_failure_told_ = true;
  Report(kStream, local_ms, "event_log_failed",
         {{"output", "file"}, {"file", file_->Path()}, {"reason", file_->Reason()}});
}

// After a failure each line tries the file afresh, and the first that reaches it is led by the
// count of those that did not.
void EventLogWriter::WriteFileLineByLine() {
  Queue& queue = queues_[kFile];
  for (; !queue.batch.empty(); queue.batch.pop_front()) {
    const Line& line = queue.batch.front();
    Done(queue, line.text.size());
    std::string text;
    if (file_unreported_ > 0) {
      text = host::EventLine(
          line.local_ms, "events_dropped",
          {{"count", std::to_string(file_unreported_)}, {"reason", file_->Reason()}});
      text += "\n";
    }
    text += line.text;
    if (file_->Append(text, NowNs())) {
      if (file_failure_told_) {
        Report(kStream, line.local_ms, "event_log_back",
               {{"output", "file"},
                {"file", file_->Path()},
                {"count", std::to_string(file_unreported_)}});
      }
      file_unreported_ = 0;
      file_failure_told_ = false;
      continue;
    }
    queue.lost += line.stands_for > 0 ? 0 : 1;
    file_unreported_ += LinesOf(line);
    TellFileFailed(line.local_ms);
  }
}

// True once the whole batch is out, false when the stream has no room for more now.
bool EventLogWriter::WriteStream() {
  Queue& queue = queues_[kStream];
  while (!queue.batch.empty()) {
    if (stream_failed_) {
      uint64_t unreported = 0;
      GiveUp(queue, unreported);
      return true;
    }
    ssize_t written = stream_->TryWrite(StreamChunk(queue));
    if (written == 0) return false;
    if (written < 0) {
      stream_failed_ = true;
      Report(kFile, queue.batch.front().local_ms, "event_log_failed",
             {{"output", "stream"}, {"reason", std::strerror(errno)}});
      continue;
    }
    Consume(queue, size_t(written));
  }
  return true;
}

// Whole lines up to one pipe buffer, which a pipe takes in one piece: no other writer's bytes
// fall inside a line.
std::string EventLogWriter::StreamChunk(const Queue& queue) const {
  std::string chunk(std::string_view(queue.batch.front().text).substr(queue.offset));
  for (size_t i = 1; i < queue.batch.size(); ++i) {
    if (chunk.size() + queue.batch[i].text.size() > PIPE_BUF) break;
    chunk += queue.batch[i].text;
  }
  return chunk;
}

void EventLogWriter::Consume(Queue& queue, size_t bytes) {
  size_t done = 0;
  while (bytes > 0 && !queue.batch.empty()) {
    size_t rest = queue.batch.front().text.size() - queue.offset;
    if (bytes < rest) {
      queue.offset += bytes;
      break;
    }
    bytes -= rest;
    done += queue.batch.front().text.size();
    queue.batch.pop_front();
    queue.offset = 0;
  }
  Done(queue, done);
}

void EventLogWriter::GiveUp(Queue& queue, uint64_t& unreported) {
  size_t bytes = 0;
  for (const Line& line : queue.batch) {
    bytes += line.text.size();
    queue.lost += line.stands_for > 0 ? 0 : 1;
    unreported += LinesOf(line);
  }
  queue.batch.clear();
  queue.offset = 0;
  Done(queue, bytes);
}

void EventLogWriter::Done(Queue& queue, size_t bytes) {
  std::lock_guard lock(mutex_);
  queue.bytes -= bytes;
}

void EventLogWriter::Report(Output to, int64_t local_ms, const std::string& name,
                            const host::EventFields& fields) {
  Push(to, local_ms, host::EventLine(local_ms, name, fields) + "\n");
}

// Once the thread has ended: the lines an output did not take in time (a stream whose reader
// stopped) are counted, and said in the other output with one try.
void EventLogWriter::ReportLeftOver(Output output) {
  Queue& queue = queues_[output];
  std::lock_guard lock(mutex_);
  uint64_t count = queue.refused;
  int64_t local_ms = queue.refused_ms;
  for (const std::deque<Line>* lines : {&queue.batch, &queue.lines}) {
    for (const Line& line : *lines) {
      count += LinesOf(line);
      queue.lost += line.stands_for > 0 ? 0 : 1;
      local_ms = std::max(local_ms, line.local_ms);
    }
  }
  if (count == 0) return;
  std::string notice =
      host::EventLine(local_ms, "events_dropped",
                      {{"count", std::to_string(count)}, {"output", NameOf(output)}}) +
      "\n";
  if (output == kStream && file_ && !file_->Failed()) file_->Append(notice, NowNs());
  if (output == kFile && stream_ && !stream_failed_) stream_->TryWrite(notice);
}

}  // namespace computer
