// SPDX-License-Identifier: MIT
// The speaker log (PC_SPEAKER_LOG): one line per change of the PC speaker, "SECONDS on HZ" when it
// starts or changes pitch and "SECONDS off" when it stops, SECONDS of emulated time from power-on
// with three decimals and HZ rounded to a whole number. Lets tests and operators hear an alarm
// without a sound card.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pc {
class Machine;
}

namespace computer {

class SpeakerLog {
 public:
  // Creates (or empties) the file and listens to the machine's speaker until destroyed.
  SpeakerLog(pc::Machine& machine, const std::string& path);
  ~SpeakerLog();
  SpeakerLog(const SpeakerLog&) = delete;
  SpeakerLog& operator=(const SpeakerLog&) = delete;

  // False once the file could not be created or a line could not be written.
  bool Ok() const { return ok_; }

  static std::string FormatLine(int64_t now_ns, bool on, double hz);

 private:
  void Log(bool on, double hz);

  pc::Machine& machine_;
  std::FILE* file_ = nullptr;
  bool ok_ = false;
};

}  // namespace computer
