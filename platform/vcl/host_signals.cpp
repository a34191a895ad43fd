// SPDX-License-Identifier: MIT
#include "platform/vcl/private/host_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

namespace vcl::detail {
namespace {

constexpr std::array<int, 3> kEndRequests = {SIGTERM, SIGINT, SIGHUP};

// The handler can reach nothing but process-wide state; the watch owns it while it lives.
volatile sig_atomic_t write_fd = -1;
std::array<struct sigaction, kEndRequests.size()> previous{};

void OnEndRequest(int) {
  const int saved_errno = errno;
  const char byte = 1;
  // A full pipe already holds a request that has not been answered yet.
  [[maybe_unused]] ssize_t ignored = ::write(write_fd, &byte, 1);
  errno = saved_errno;
}

}  // namespace

HostSignalWatch::HostSignalWatch(std::function<void()> on_signal)
    : on_signal_(std::move(on_signal)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  read_fd_ = fds[0];
  write_fd = fds[1];
  notifier_ = std::make_unique<QSocketNotifier>(read_fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
  struct sigaction action {};
  action.sa_handler = OnEndRequest;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kEndRequests.size(); ++i)
    ::sigaction(kEndRequests[i], &action, &previous[i]);
}

HostSignalWatch::~HostSignalWatch() {
  if (read_fd_ < 0) return;
  for (size_t i = 0; i < kEndRequests.size(); ++i)
    ::sigaction(kEndRequests[i], &previous[i], nullptr);
  notifier_.reset();
  ::close(write_fd);
  write_fd = -1;
  ::close(read_fd_);
}

void HostSignalWatch::Drain() {
  char bytes[64];
  while (::read(read_fd_, bytes, sizeof bytes) > 0) {
  }
  if (on_signal_) on_signal_();
}

}  // namespace vcl::detail
