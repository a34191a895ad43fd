// SPDX-License-Identifier: MIT
// What one run of the alarm command prints. Its standard output and standard error are pipes of
// their own that the reaper reads, never the recorder's standard error: a command that prints a
// lot must not fill the journal's socket the event log writes to, nor its unfinished lines run
// into the log's. The output is cut into lines, at most `kept_bytes` of it per run (line ends
// included, so a flood of empty lines is bounded as well); the rest is read and counted, so the
// command never waits on a full pipe.
#pragma once

#include <poll.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace computer {

class AlarmOutput {
 public:
  // `stream` is "stdout" or "stderr"; `text` a line without its end.
  using LineSink = std::function<void(const char* stream, std::string text)>;

  explicit AlarmOutput(size_t kept_bytes) : kept_bytes_(kept_bytes) {}
  ~AlarmOutput();
  AlarmOutput(const AlarmOutput&) = delete;
  AlarmOutput& operator=(const AlarmOutput&) = delete;

  // Makes the pipes; false (errno says why) when they cannot be had.
  bool Open();
  // The ends the command writes to: its standard output, then its standard error.
  int WriteEnd(int stream) const { return pipes_[stream].write_fd; }
  // Once the command has them: the reaper's copies go, so the pipes end with the command.
  void CloseWriteEnds();
  void AddPollFds(std::vector<pollfd>& fds) const;
  // Takes what the pipes hold now.
  void Read(const LineSink& sink);
  // Once the command has ended: what is left in the pipes (a child it left behind may hold
  // them open), then each stream's unfinished line; the pipes are closed.
  void Finish(const LineSink& sink);
  // The bytes past the bound, read and not kept.
  uint64_t DroppedBytes() const { return dropped_bytes_; }

 private:
  struct Pipe {
    int read_fd = -1;
    int write_fd = -1;
    std::string partial;  // the line being read
  };

  void ReadPipe(int stream, size_t at_most, const LineSink& sink);
  void Take(int stream, const char* data, size_t size, const LineSink& sink);

  const size_t kept_bytes_;
  std::array<Pipe, 2> pipes_;
  size_t kept_so_far_ = 0;
  uint64_t dropped_bytes_ = 0;
};

}  // namespace computer
