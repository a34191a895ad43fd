// SPDX-License-Identifier: MIT
#include "platform/computer/launcher.h"
#include "recorder/linerec.h"

int main(int argc, char** argv) {
  return computer::RunDosProgramFromHost(argc, argv, &linerec::LinerecMain);
}
