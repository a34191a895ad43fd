// SPDX-License-Identifier: MIT
#include "platform/computer/speaker_log.h"

#include <cmath>

#include "platform/pc/machine.h"
#include "platform/pc/pit.h"

namespace computer {

SpeakerLog::SpeakerLog(pc::Machine& machine, const std::string& path) : machine_(machine) {
  file_ = std::fopen(path.c_str(), "w");
  ok_ = file_ != nullptr;
  machine_.Timer().SetSpeakerListener([this](bool on, double hz) { Log(on, hz); });
}

SpeakerLog::~SpeakerLog() {
  machine_.Timer().SetSpeakerListener(nullptr);
  if (file_) std::fclose(file_);
}

std::string SpeakerLog::FormatLine(int64_t now_ns, bool on, double hz) {
  int64_t ms = (now_ns + 500'000) / 1'000'000;
  char line[64];
  int length = std::snprintf(line, sizeof line, "%lld.%03lld ", static_cast<long long>(ms / 1000),
                             static_cast<long long>(ms % 1000));
  std::string text(line, size_t(length));
  if (on) {
    text += "on " + std::to_string(std::llround(hz));
  } else {
    text += "off";
  }
  return text + "\n";
}

void SpeakerLog::Log(bool on, double hz) {
  if (!file_) return;
  std::string line = FormatLine(machine_.NowNs(), on, hz);
  // Flushed line by line: the log must be complete even if the program is killed.
  if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0) ok_ = false;
}

}  // namespace computer
