// SPDX-License-Identifier: MIT
#include "platform/computer/signal_name.h"

#include <gtest/gtest.h>

#include <csignal>

namespace computer {
namespace {

// The program's end and an alarm command's end name their signal alike: a command stopped by
// the operator's SIGINT reads "INT" in the log as the recorder's own end would.
TEST(SignalName, NamesTheSignalsThatEndProgramsAndNumbersTheRest) {
  const std::pair<int, const char*> cases[] = {
      {SIGTERM, "TERM"}, {SIGINT, "INT"}, {SIGHUP, "HUP"},
      {SIGKILL, "KILL"}, {SIGUSR1, "10"}, {0, "0"},
  };
  for (const auto& [signal_number, name] : cases) EXPECT_EQ(SignalName(signal_number), name);
}

}  // namespace
}  // namespace computer
