// SPDX-License-Identifier: MIT
// The host terminal while a DOS program runs live in it, and the host signals that reach the
// program. Whatever is changed on the terminal is put back on every way out: Restore, the
// destructor, the process's exit, a second shut-down signal and the fatal signals.
#pragma once

#include <string_view>

namespace terminal {

class HostTerminal {
 public:
  HostTerminal() = default;
  ~HostTerminal() { Restore(); }
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;

  // When `input_fd` is a terminal, its keys come one by one, unechoed and unedited; Ctrl-C and
  // the other signal keys still raise their signals, but Ctrl-Z does not suspend a program that
  // has the terminal in this state. Writes `enter` to `output_fd` now and `leave` on restoring.
  // One terminal is taken over at a time: a second TakeOver restores the first.
  void TakeOver(int input_fd, int output_fd, std::string_view enter, std::string_view leave);
  // Puts the terminal back as it was. Safe to call any number of times.
  void Restore();

 private:
  bool active_ = false;
};

// SIGINT, SIGTERM and SIGHUP ask the program for its regular shut-down: the handler only counts
// them, and the front end passes the request on. A second one restores the terminal and ends the
// process at once with 128 + the signal's number. SIGWINCH is counted too. SIGPIPE is ignored, so
// that a write to a closed pipe fails as an error the program sees. The fatal signals restore the
// terminal and then take their previous course. Destroying the object puts every previous
// handler back. Only one may exist at a time.
class HostSignals {
 public:
  HostSignals();
  ~HostSignals();
  HostSignals(const HostSignals&) = delete;
  HostSignals& operator=(const HostSignals&) = delete;

  int ShutDownRequests() const;
  int Resizes() const;
};

}  // namespace terminal
