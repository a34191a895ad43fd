// SPDX-License-Identifier: MIT
#include "platform/computer/shut_down_signal.h"

#include <signal.h>

namespace computer {
namespace {

constexpr int kShutDownSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t received = 0;
struct sigaction passed_on[NSIG];

void PassOn(int signal_number, siginfo_t* info, void* context) {
  const struct sigaction& next = passed_on[signal_number];
  if (next.sa_flags & SA_SIGINFO) {
    next.sa_sigaction(signal_number, info, context);
  } else if (next.sa_handler == SIG_DFL) {
    ::sigaction(signal_number, &next, nullptr);
    ::raise(signal_number);
  } else if (next.sa_handler != SIG_IGN) {
    next.sa_handler(signal_number);
  }
}

void OnShutDownSignal(int signal_number, siginfo_t* info, void* context) {
  if (received == 0) received = signal_number;
  PassOn(signal_number, info, context);
}

}  // namespace

ShutDownSignalWatch::ShutDownSignalWatch() {
  received = 0;
  for (int signal_number : kShutDownSignals) {
    ::sigaction(signal_number, nullptr, &passed_on[signal_number]);
    // The calls a signal cuts short stay as the front end wants them (its wait wakes up).
    struct sigaction action = passed_on[signal_number];
    action.sa_sigaction = &OnShutDownSignal;
    action.sa_flags = (action.sa_flags & ~SA_RESETHAND) | SA_SIGINFO;
    ::sigaction(signal_number, &action, nullptr);
  }
}

ShutDownSignalWatch::~ShutDownSignalWatch() {
  for (int signal_number : kShutDownSignals) {
    ::sigaction(signal_number, &passed_on[signal_number], nullptr);
  }
}

int ShutDownSignalWatch::Received() { return received; }

}  // namespace computer
