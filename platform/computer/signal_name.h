// SPDX-License-Identifier: MIT
// The name the event log gives a host signal: the one that ended the program, or the one that
// ended an alarm command.
#pragma once

#include <string>

namespace computer {

// "TERM" for SIGTERM, "INT", "HUP", "KILL"; any other signal by its number.
std::string SignalName(int signal_number);

}  // namespace computer
