// SPDX-License-Identifier: MIT
#include "platform/computer/private/alarm_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace computer {
namespace {

constexpr const char* kStreamNames[] = {"stdout", "stderr"};
// How much the reaper reads of one pipe at a time before it looks at its other commands.
constexpr size_t kReadAtOnceBytes = 1 << 20;

void Close(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

AlarmOutput::~AlarmOutput() {
  for (Pipe& pipe : pipes_) {
    Close(pipe.read_fd);
    Close(pipe.write_fd);
  }
}

bool AlarmOutput::Open() {
  for (Pipe& pipe : pipes_) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.read_fd = fds[0];
    pipe.write_fd = fds[1];
    ::fcntl(pipe.read_fd, F_SETFL, O_NONBLOCK);
  }
  return true;
}

void AlarmOutput::CloseWriteEnds() {
  for (Pipe& pipe : pipes_) Close(pipe.write_fd);
}

void AlarmOutput::AddPollFds(std::vector<pollfd>& fds) const {
  for (const Pipe& pipe : pipes_) {
    if (pipe.read_fd >= 0) fds.push_back({pipe.read_fd, POLLIN, 0});
  }
}

void AlarmOutput::Read(const LineSink& sink) {
  for (int stream = 0; stream < 2; ++stream) ReadPipe(stream, kReadAtOnceBytes, sink);
}

void AlarmOutput::Finish(const LineSink& sink) {
  for (int stream = 0; stream < 2; ++stream) {
    Pipe& pipe = pipes_[stream];
    ReadPipe(stream, kReadAtOnceBytes, sink);
    Close(pipe.read_fd);
    if (!pipe.partial.empty()) sink(kStreamNames[stream], std::move(pipe.partial));
    pipe.partial.clear();
  }
}

// Until the pipe is empty for now, at its end, or after `at_most` bytes.
void AlarmOutput::ReadPipe(int stream, size_t at_most, const LineSink& sink) {
  Pipe& pipe = pipes_[stream];
  char buffer[65536];
  for (size_t read_bytes = 0; pipe.read_fd >= 0 && read_bytes < at_most;) {
    ssize_t got = ::read(pipe.read_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) {
      Close(pipe.read_fd);
      return;
    }
    Take(stream, buffer, size_t(got), sink);
    read_bytes += size_t(got);
  }
}

void AlarmOutput::Take(int stream, const char* data, size_t size, const LineSink& sink) {
  Pipe& pipe = pipes_[stream];
  size_t keep = std::min(size, kept_bytes_ - kept_so_far_);
  kept_so_far_ += keep;
  dropped_bytes_ += size - keep;
  for (const char* end = data + keep; data < end;) {
    const char* line_end = std::find(data, end, '\n');
    pipe.partial.append(data, line_end);
    if (line_end == end) break;
    if (!pipe.partial.empty() && pipe.partial.back() == '\r') pipe.partial.pop_back();
    sink(kStreamNames[stream], std::move(pipe.partial));
    pipe.partial.clear();
    data = line_end + 1;
  }
  // The line the bound cut short is told with what was kept of it.
  if (kept_so_far_ == kept_bytes_ && !pipe.partial.empty()) {
    sink(kStreamNames[stream], std::move(pipe.partial));
    pipe.partial.clear();
  }
}

}  // namespace computer
