// SPDX-License-Identifier: MIT
// A whole emulated PC ready to run one DOS program: the machine after power-on, the line box on
// its parallel port, DOS over the drive map, the key script, the screen dumps and the speaker
// log, all made from the settings. The launcher adds the live terminal; tests use it directly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/computer/events.h"
#include "platform/computer/settings.h"

namespace pc {
class Machine;
}
namespace dos {
class Kernel;
}
namespace linebox {
class LineBox;
}

namespace computer {

using DosProgram = void (*)();

// Whether what the program writes to its standard handles also reaches the host's streams.
enum class HostStreams { kCapture, kCaptureAndPass };

class DosComputer {
 public:
  explicit DosComputer(const Settings& settings, HostStreams streams = HostStreams::kCapture);
  ~DosComputer();

  pc::Machine& Machine();
  dos::Kernel& Kernel();
  linebox::LineBox* Box();  // nullptr with LINEBOX=off
  // What the PC sees happen to the program; subscribe before Run.
  EventBus& Events();
  // Told at each pass of the recorder's main loop (the watchdog); set before Run.
  void OnMainLoopPass(std::function<void()> listener);
  // Asked when the program has ended: the host signal that asked it to end, 0 for none.
  void SetShutDownSignalSource(std::function<int()> source);

  // Runs `program` with `args` as its command line (ParamStr(1) ...) and returns its exit
  // status: 0 when it returns, the code of dos::Exit, the error number of a run-time error.
  int Run(DosProgram program, const std::vector<std::string>& args);

  // Test hooks, run at an interrupt point once the emulated clock has reached `seconds` from
  // power-on. PowerOffAt ends the program there as a power cut would: no exit procedure runs,
  // and Run returns kPoweredOff.
  void At(double seconds, std::function<void()> action);
  void PowerOffAt(double seconds);
  static constexpr int kPoweredOff = -1;

  // Text the program sent to standard output and standard error (also passed on to the host's
  // streams when the settings say so).
  const std::string& StandardOutput() const;
  const std::string& StandardError() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace computer
