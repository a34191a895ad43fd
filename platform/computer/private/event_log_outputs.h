// SPDX-License-Identifier: MIT
// Where the event log's writer thread puts its lines. The stream (standard error; under a
// service manager the journal's socket) may stall for as long as its reader does: a write to it
// never waits. The file may be renamed or deleted under the log by logrotate and refused by a
// full disk: it is opened again by its path.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace computer {

class StreamOutput {
 public:
  // `fd` stays the caller's. A socket is sent to without waiting; a pipe or a terminal is written
  // through a non-blocking description of its own, so the one this process shares with others
  // (the DOS program's own standard error) keeps its mode; where neither can be had, a write is
  // made only once the stream has room and never asks for more than one pipe buffer.
  explicit StreamOutput(int fd);
  ~StreamOutput();
  StreamOutput(const StreamOutput&) = delete;
  StreamOutput& operator=(const StreamOutput&) = delete;

  // Writes the start of `text`: the bytes written, 0 where the stream has no room now, -1 once
  // it failed (errno says why).
  ssize_t TryWrite(std::string_view text);
  // What to wait on (for POLLOUT) when TryWrite found no room.
  int PollFd() const { return own_fd_ >= 0 ? own_fd_ : fd_; }

 private:
  int fd_;
  int own_fd_ = -1;
  bool socket_ = false;
};

class FileOutput {
 public:
  // Opens `path` for appending; Failed() tells whether that worked.
  FileOutput(std::string path, int64_t reopen_check_ns);
  ~FileOutput();
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  // Appends `text` (whole lines). Once `reopen_check_ns` has passed since the last look, and
  // before every append after a failure, the file is opened again where its path no longer
  // names the open one. False when not all of `text` reached the file; Reason() says why.
  bool Append(std::string_view text, int64_t now_ns);
  bool Failed() const { return failed_; }
  const std::string& Reason() const { return reason_; }
  const std::string& Path() const { return path_; }

 private:
  bool StillNamed() const;
  bool Reopen();
  bool Fail(int error);

  const std::string path_;
  const int64_t reopen_check_ns_;
  int fd_ = -1;
  int64_t checked_ns_ = 0;
  bool failed_ = false;
  bool mid_line_ = false;  // the last write stopped inside a line
  std::string reason_;
};

}  // namespace computer
