// SPDX-License-Identifier: MIT
// What the PC sees of the recorder, told as events on the bus: a recording is a file made and
// closed in a channel directory (X:\1 to X:\8), the box has failed while the speaker sounds the
// recorder's 500 Hz alarm and is back once the alarm has stayed quiet for a second (a stuck box
// breaks the tone up after every frame), a run-time error is the report DOS makes, and the
// start and end are the computer's. The recorder's own code knows nothing of it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/computer/events.h"
#include "platform/computer/settings.h"
#include "platform/dos/kernel.h"
#include "platform/pc/event_queue.h"

namespace pc {
class Machine;
}

namespace computer {

class RecorderEvents {
 public:
  static constexpr double kAlarmHz = 500;
  static constexpr int64_t kQuietBeforeBackNs = 1'000'000'000;

  RecorderEvents(pc::Machine& machine, EventBus& bus);

  // The kernel's observers.
  void OnFile(const dos::FileNotice& notice);
  void OnSearch(std::string_view pattern);
  void OnRunError(const dos::RunErrorNotice& notice);

  void Start(const Settings& settings);
  // `status` as DosComputer::Run gives it; `shut_down_signal` the host signal that asked the
  // program to end (0 for none).
  void End(int status, int shut_down_signal);

  // Told at each pass of the recorder's main loop (its search for the marker file).
  void OnMainLoopPass(std::function<void()> listener);

 private:
  struct OpenRecording {
    int line;
    int64_t opened_ns;
  };

  void OnSpeaker(bool on, double hz);
  void ConfirmBack(int64_t quiet_since_ns);
  void Publish(std::string name, host::EventFields fields, int64_t at_ns);
  void Publish(std::string name, host::EventFields fields);

  pc::Machine& machine_;
  EventBus& bus_;
  std::map<std::string, OpenRecording, std::less<>> open_;  // by DOS path
  std::vector<std::function<void()>> pass_listeners_;
  bool box_failed_ = false;
  pc::EventQueue::EventId back_check_ = 0;
};

// The channel line (1 to 8) of a DOS path "X:\N\NAME", 0 for any other path.
int RecordingLine(std::string_view dos_path);

// "TERM" for SIGTERM and so on: the name the log gives a signal.
std::string SignalName(int signal_number);

}  // namespace computer
