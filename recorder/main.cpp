// SPDX-License-Identifier: MIT
#include <string>
#include <vector>

#include "platform/computer/launcher.h"
#include "recorder/linerec.h"

namespace {

// The marker file always lies on C:; the recordings on the drive parameter 1 names.
std::vector<computer::DriveNeed> LinerecDrives(const std::vector<std::string>& args) {
  std::vector<computer::DriveNeed> needs = {{'C', "the marker file's drive", "PC_DRIVES"}};
  if (args.empty()) {
    needs.front().role = "the recording and marker file's drive";
    return needs;
  }
  char letter = linerec::RecordingDriveLetter(args[0]);
  if (letter == 'C') needs.front().role = "the recording and marker file's drive";
  if (letter != 0 && letter != 'C') {
    needs.push_back({letter, "the recording drive", "parameter 1 (" + args[0] + ")"});
  }
  return needs;
}

}  // namespace

int main(int argc, char** argv) {
  return computer::RunDosProgramFromHost(argc, argv, &linerec::LinerecMain,
                                         computer::EventLogStream::kStandardError, &LinerecDrives);
}
