// SPDX-License-Identifier: MIT
#include "platform/terminal/host_terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/terminal/host_io.h"

namespace terminal {
namespace {

// Signal handlers and exit hooks get no arguments, so what they must put back lives here: the one
// record of the terminal taken over (like the current-machine selector, one per process). It is
// filled before it is armed and read only through async-signal-safe calls.
struct TakenTerminal {
  volatile sig_atomic_t armed = 0;
  const HostTerminal* owner = nullptr;
  int input_fd = -1;
  int output_fd = -1;
  bool modes_saved = false;
  termios saved_modes{};
  char leave[128] = {};
  size_t leave_bytes = 0;
};
TakenTerminal taken;

volatile sig_atomic_t shut_down_requests = 0;
volatile sig_atomic_t resizes = 0;

constexpr int kShutDownSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
struct sigaction previous_actions[NSIG];

void RestoreTaken() {
  if (!taken.armed) return;
  taken.armed = 0;
  size_t done = 0;
  while (done < taken.leave_bytes) {
    ssize_t written = ::write(taken.output_fd, taken.leave + done, taken.leave_bytes - done);
    if (written <= 0) break;
    done += size_t(written);
  }
  if (taken.modes_saved) ::tcsetattr(taken.input_fd, TCSANOW, &taken.saved_modes);
}

void OnShutDownSignal(int signal_number) {
  if (shut_down_requests > 0) {
    RestoreTaken();
    ::_exit(128 + signal_number);
  }
  shut_down_requests = shut_down_requests + 1;
}

void OnResize(int) { resizes = resizes + 1; }

void OnFatalSignal(int signal_number) {
  RestoreTaken();
  // The previous course (the default, or a sanitizer's report) follows as soon as this handler
  // returns: the signal is blocked while it runs, and a fault repeats at the same instruction.
  ::sigaction(signal_number, &previous_actions[signal_number], nullptr);
  ::raise(signal_number);
}

void Install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, &previous_actions[signal_number]);
}

void PutBack(int signal_number) {
  ::sigaction(signal_number, &previous_actions[signal_number], nullptr);
}

}  // namespace

void HostTerminal::TakeOver(int input_fd, int output_fd, std::string_view enter,
                            std::string_view leave) {
  static const bool restored_at_exit = std::atexit(&RestoreTaken) == 0;
  (void)restored_at_exit;
  RestoreTaken();
  taken.input_fd = input_fd;
  taken.output_fd = output_fd;
  taken.leave_bytes = std::min(leave.size(), sizeof taken.leave);
  leave.copy(taken.leave, taken.leave_bytes);
  taken.modes_saved =
      input_fd >= 0 && ::isatty(input_fd) && ::tcgetattr(input_fd, &taken.saved_modes) == 0;
  if (taken.modes_saved) {
    termios raw = taken.saved_modes;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~tcflag_t(IXON);  // Ctrl-S would freeze the program's screen
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    ::tcsetattr(input_fd, TCSANOW, &raw);
  }
  taken.owner = this;
  taken.armed = 1;
  active_ = true;
  HostWrite(output_fd, enter);
}

void HostTerminal::Restore() {
  if (!active_) return;
  active_ = false;
  if (taken.owner == this) RestoreTaken();
}

HostSignals::HostSignals() {
  shut_down_requests = 0;
  resizes = 0;
  for (int signal_number : kShutDownSignals) Install(signal_number, &OnShutDownSignal);
  for (int signal_number : kFatalSignals) Install(signal_number, &OnFatalSignal);
  Install(SIGWINCH, &OnResize);
  Install(SIGPIPE, SIG_IGN);
}

HostSignals::~HostSignals() {
  for (int signal_number : kShutDownSignals) PutBack(signal_number);
  for (int signal_number : kFatalSignals) PutBack(signal_number);
  PutBack(SIGWINCH);
  PutBack(SIGPIPE);
}

int HostSignals::ShutDownRequests() const { return shut_down_requests; }
int HostSignals::Resizes() const { return resizes; }

}  // namespace terminal
