// SPDX-License-Identifier: MIT
// The event log's writer thread: the lines the PC's thread queues go out to the stream and the
// file from here, so a stream that stalls or a file that fails never holds up the emulated PC.
// Each output has a queue of its own with a bound in bytes; a line that finds it full is
// counted and left out, and so is every later one until the queue has been taken, after which
// an `events_dropped count=N` line says how many are missing there. The writer's own lines
// (the event log's header comment lists them) go through the same queues.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/computer/private/event_log_outputs.h"
#include "platform/host/event_line.h"

namespace computer {

class EventLogWriter {
 public:
  using Clock = std::chrono::steady_clock;
  enum Output { kStream = 0, kFile = 1 };

  struct Options {
    int stream_fd = -1;  // the stream's descriptor, or where the writer's own reports go
    bool hold_stream = false;
    std::string file;  // "" for none
    size_t queue_bytes = 0;
    int64_t reopen_check_ns = 0;
  };

  explicit EventLogWriter(const Options& options);
  ~EventLogWriter();  // Finish(now)
  EventLogWriter(const EventLogWriter&) = delete;
  EventLogWriter& operator=(const EventLogWriter&) = delete;

  // Queues a line (ending in "\n"); never waits on the writer. While the stream is held its
  // queue takes every line, without bound.
  void Push(Output output, int64_t local_ms, std::string text);
  void ReleaseStream();
  // Until every line queued and not held has been written or given up, or `deadline`; true when
  // they all have.
  bool Drain(Clock::time_point deadline);
  // Drains until `deadline`, then ends the thread: the file still takes what is queued for it,
  // what is left for the stream is counted and said in the file.
  void Finish(Clock::time_point deadline);

  // Lines that did not reach `output`: left out of a full queue, refused by a failed output,
  // still queued at the end.
  uint64_t Lost(Output output) const { return queues_[output].lost; }
  // Whether the file ever failed (at its opening, or a write).
  bool FileEverFailed() const { return file_ever_failed_; }

 private:
  struct Line {
    int64_t local_ms = 0;
    std::string text;
    uint64_t stands_for = 0;  // an events_dropped line: the lines it counts, already lost
  };
  struct Queue {
    bool present = false;
    // guarded by mutex_
    std::deque<Line> lines;
    size_t bytes = 0;  // queued or taken, and not yet written or given up
    bool held = false;
    uint64_t refused = 0;  // left out since the last events_dropped line
    int64_t refused_ms = 0;
    // the writer thread's own
    std::deque<Line> batch;
    size_t offset = 0;  // bytes of the batch's first line already written
    std::atomic<uint64_t> lost{0};
  };

  static uint64_t LinesOf(const Line& line);
  void Loop();
  bool TakeQueued();
  void Wait(bool for_stream_room);
  void Wake() const;
  void WriteFile();
  void WriteFileLineByLine();
  void TellFileFailed(int64_t local_ms);
  bool WriteStream();
  std::string StreamChunk(const Queue& queue) const;
  void Consume(Queue& queue, size_t bytes);
  void GiveUp(Queue& queue, uint64_t& unreported);
  void Done(Queue& queue, size_t bytes);
  void Report(Output to, int64_t local_ms, const std::string& name,
              const host::EventFields& fields);
  void FlushFile();
  void ReportLeftOver(Output output);

  const size_t queue_bytes_;
  const int wake_fd_;
  std::unique_ptr<StreamOutput> stream_;
  std::unique_ptr<FileOutput> file_;
  std::array<Queue, 2> queues_;
  bool stream_failed_ = false;      // the writer thread's own
  uint64_t file_unreported_ = 0;    // the writer thread's own: lost since the file failed
  bool file_failure_told_ = false;  // the writer thread's own
  std::atomic<bool> file_ever_failed_{false};

  mutable std::mutex mutex_;
  std::condition_variable idle_changed_;
  bool idle_ = true;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace computer
