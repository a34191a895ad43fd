// SPDX-License-Identifier: MIT
#include "platform/terminal/launcher.h"
#include "porttest/porttest.h"

int main(int argc, char** argv) {
  return terminal::RunDosProgramFromHost(argc, argv, &porttest::PortTestMain);
}
