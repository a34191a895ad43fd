// SPDX-License-Identifier: MIT
// The host side of a DOS program: reads and checks the settings, builds the emulated PC, runs the
// program live in the terminal (or headless), and gives its exit status back to the host.
#pragma once

#include "platform/computer/dos_computer.h"
#include "platform/computer/drive_check.h"
#include "platform/computer/settings.h"
#include "platform/terminal/front_end.h"

namespace computer {

// `argv[1..]` become the program's command line. Returns the program's exit status, or 2 after
// a bad setting or a drive the program needs that cannot take files (reported as one line on
// standard error, nothing installed or written). A tool whose standard streams are its output
// keeps the event log off them.
enum class EventLogStream { kStandardError, kNone };
int RunDosProgramFromHost(int argc, char** argv, DosProgram program,
                          EventLogStream event_stream = EventLogStream::kStandardError,
                          DriveNeeds drive_needs = nullptr);

// What a program started from the host gives its front end: stdin for keys when it is a terminal
// (and the screen mode wants keys), stdout for the screen, the host's signals, and true colour
// when the terminal says it has it (COLORTERM, read through the settings' environment).
terminal::FrontEndOptions FrontEndOptionsForHost(const Settings& settings);

}  // namespace computer
