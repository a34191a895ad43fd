// SPDX-License-Identifier: MIT
// The host's requests to end a program (SIGTERM from kill or a service manager, SIGINT from the
// terminal, SIGHUP when the session goes) as an event of the window thread. A signal handler may
// do next to nothing, so it writes a byte into a pipe, and the event loop, which watches the
// pipe's other end, runs the program's answer between two window events.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vcl::detail {

class HostSignalWatch {
 public:
  // From now until the watch goes, each of those signals runs `on_signal` from the event loop;
  // then the handlers from before come back. One watch at a time.
  explicit HostSignalWatch(std::function<void()> on_signal);
  ~HostSignalWatch();
  HostSignalWatch(const HostSignalWatch&) = delete;
  HostSignalWatch& operator=(const HostSignalWatch&) = delete;

 private:
  void Drain();

  std::function<void()> on_signal_;
  int read_fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vcl::detail
