// SPDX-License-Identifier: MIT
#include "platform/terminal/launcher.h"
#include "recorder/linerec.h"

int main(int argc, char** argv) {
  return terminal::RunDosProgramFromHost(argc, argv, &linerec::LinerecMain);
}
