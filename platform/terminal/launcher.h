// SPDX-License-Identifier: MIT
// The host side of a DOS program: reads and checks the settings, builds the emulated PC, runs the
// program live in the terminal (or headless), and gives its exit status back to the host.
#pragma once

#include "platform/terminal/dos_computer.h"

namespace terminal {

// `argv[1..]` become the program's command line. Returns the program's exit status, or 2 after
// a bad setting (reported as one line on standard error, nothing installed or written).
int RunDosProgramFromHost(int argc, char** argv, DosProgram program);

}  // namespace terminal
