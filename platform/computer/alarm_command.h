// SPDX-License-Identifier: MIT
// The alarm command: a host program run for each alarm, straight from its path (no shell), with
// a time limit after which it is ended (SIGTERM to its process group, SIGKILL if that is not
// enough). Commands are started and waited for on a thread of their own, so a slow or hanging
// one never holds up the emulated PC; what became of each is collected for the PC's thread to
// publish as `alarm_command` events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/event_line.h"

namespace computer {

class AlarmCommand {
 public:
  // How long a command asked to end with SIGTERM has before SIGKILL.
  static constexpr double kGraceAfterTermS = 2;

  AlarmCommand(std::string path, double timeout_s);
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
  // Waits until every command asked for has ended (none longer than its time limit and grace).
  void Finish();

 private:
  struct Reaper;
  std::unique_ptr<Reaper> reaper_;
};

}  // namespace computer
