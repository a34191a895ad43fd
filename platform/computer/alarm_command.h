// SPDX-License-Identifier: MIT
// The alarm command: a host program run for each alarm, straight from its path (no shell), with
// a time limit after which it is ended (SIGTERM to its process group, SIGKILL if that is not
// enough). Commands are started and waited for on a thread of their own, so a slow or hanging
// one never holds up the emulated PC; what became of each is collected for the PC's thread to
// publish as `alarm_command` events. Their fields: outcome, the alarm's own (kind, line), then
//   started    pid
//   output     stream (stdout, stderr), text: one line the command printed (its unfinished
//              last line too), at most kKeptOutputBytes of them per run, line ends counted
//   failed     reason (it could not start or be waited for), or code, or signal
//   timed_out  after (its time limit), signal (TERM, or KILL when TERM was not enough)
//   stopped    budget (the stop's, seconds), signal: still running when the program ended
//   exited     code (0)
// and each of the four ends dropped_bytes where the command printed more than was kept.
//
// A stop waits for the commands still running at most stop_budget_s: a command left at the end
// (the abnormal_end alarm's own) gets SIGTERM once all but its grace is spent, SIGKILL at the
// budget's end, so the whole stop stays inside the service manager's stop timeout.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/event_line.h"

namespace computer {

class AlarmCommand {
 public:
  // How long a command asked to end with SIGTERM has before SIGKILL.
  static constexpr double kGraceAfterTermS = 2;
  // How long the end of the program waits for commands still running, their grace included.
  static constexpr double kStopBudgetS = 10;
  // What is kept of one run's output; its standard output and error are never the recorder's.
  static constexpr size_t kKeptOutputBytes = 4096;

  AlarmCommand(std::string path, double timeout_s, double stop_budget_s = kStopBudgetS);
  ~AlarmCommand();  // Finish()
  AlarmCommand(const AlarmCommand&) = delete;
  AlarmCommand& operator=(const AlarmCommand&) = delete;

  // Starts the command with `args` after its path and the host's environment with `environment`
  // ("NAME=value" items) on top; returns at once. `about` leads the fields of every outcome.
  void Run(std::vector<std::string> args, std::vector<std::string> environment,
           host::EventFields about);

  // The fields of the outcomes (outcome=started, failed, timed_out or exited, then the details)
  // since the last call, in the order they came. Any thread.
  std::vector<host::EventFields> TakeOutcomes();
  // Whether a command is still to start or to end, or an outcome is still to be taken.
  bool Busy() const;
  // Waits until every command asked for has ended, ending those still running once the stop's
  // budget is spent; at most the budget and a moment to reap them.
  void Finish();

 private:
  struct Reaper;
  std::unique_ptr<Reaper> reaper_;
};

}  // namespace computer
