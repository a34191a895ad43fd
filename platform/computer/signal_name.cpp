// SPDX-License-Identifier: MIT
#include "platform/computer/signal_name.h"

#include <csignal>

namespace computer {

std::string SignalName(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "TERM";
    case SIGINT:
      return "INT";
    case SIGHUP:
      return "HUP";
    case SIGKILL:
      return "KILL";
    default:
      return std::to_string(signal_number);
  }
}

}  // namespace computer
