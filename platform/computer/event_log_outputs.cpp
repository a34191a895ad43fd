// SPDX-License-Identifier: MIT
#include "platform/computer/private/event_log_outputs.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace computer {

StreamOutput::StreamOutput(int fd) : fd_(fd) {
  struct stat status = {};
  if (fd < 0 || ::fstat(fd, &status) != 0) return;
  if (S_ISSOCK(status.st_mode)) {
    socket_ = true;
  } else if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
    // Opening the descriptor's path again gives a description of the same pipe or terminal
    // whose non-blocking mode is this writer's alone.
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    own_fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
}

StreamOutput::~StreamOutput() {
  if (own_fd_ >= 0) ::close(own_fd_);
}

ssize_t StreamOutput::TryWrite(std::string_view text) {
  while (true) {
    ssize_t written = 0;
    if (socket_) {
      written = ::send(fd_, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } else if (own_fd_ >= 0) {
      written = ::write(own_fd_, text.data(), text.size());
    } else {
      // A pipe with room takes up to one pipe buffer without waiting.
      pollfd room = {fd_, POLLOUT, 0};
      if (::poll(&room, 1, 0) == 0) return 0;
      written = ::write(fd_, text.data(), std::min(text.size(), size_t(PIPE_BUF)));
    }
    if (written >= 0) return written;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

FileOutput::FileOutput(std::string path, int64_t reopen_check_ns)
    : path_(std::move(path)), reopen_check_ns_(reopen_check_ns) {
  Reopen();
}

FileOutput::~FileOutput() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileOutput::StillNamed() const {
  struct stat named = {};
  struct stat open = {};
  return fd_ >= 0 && ::stat(path_.c_str(), &named) == 0 && ::fstat(fd_, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool FileOutput::Reopen() {
  int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0644);
  int error = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return fd >= 0 || Fail(error);
}

bool FileOutput::Fail(int error) {
  failed_ = true;
  reason_ = std::strerror(error);
  return false;
}

bool FileOutput::Append(std::string_view text, int64_t now_ns) {
  if (failed_ || now_ns - checked_ns_ >= reopen_check_ns_) {
    checked_ns_ = now_ns;
    if ((failed_ || !StillNamed()) && !Reopen()) return false;
  }
  // A line cut short by a full disk is ended before the next, so no two are glued together.
  std::string ended;
  if (mid_line_) {
    ended = "\n";
    ended.append(text);
    text = ended;
  }
  while (!text.empty()) {
    ssize_t written = ::write(fd_, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return Fail(written < 0 ? errno : EIO);
    mid_line_ = text[size_t(written) - 1] != '\n';
    text.remove_prefix(size_t(written));
  }
  failed_ = false;
  return true;
}

}  // namespace computer
