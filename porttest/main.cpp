// SPDX-License-Identifier: MIT
#include "platform/computer/launcher.h"
#include "porttest/porttest.h"

int main(int argc, char** argv) {
  // The frames are porttest's output: no event lines among them.
  return computer::RunDosProgramFromHost(argc, argv, &porttest::PortTestMain,
                                         computer::EventLogStream::kNone);
}
