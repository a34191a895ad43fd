// SPDX-License-Identifier: MIT
// A command line run through the shell as a whole program's test runs one: standard input closed,
// standard error joined to standard output, and the exit status as the shell gives it.
#pragma once

#include <string>

namespace test_support {

struct ShellRun {
  int status = -1;     // the exit status; -1 when the command could not be run or was killed
  std::string output;  // standard output and standard error, as they came
};

ShellRun RunShell(const std::string& command);

}  // namespace test_support
