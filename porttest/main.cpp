// SPDX-License-Identifier: MIT
#include "platform/computer/launcher.h"
#include "porttest/porttest.h"

int main(int argc, char** argv) {
  return computer::RunDosProgramFromHost(argc, argv, &porttest::PortTestMain);
}
