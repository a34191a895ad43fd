// SPDX-License-Identifier: MIT
// The drives a program cannot do without, checked before it starts: a drive it writes to must be
// mapped to a folder in which files can be made. A recorder whose drive is /dev/null, a read-only
// file system or a folder that cannot be reached would otherwise run and record nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/host/drive_map.h"

namespace computer {

struct DriveNeed {
  char letter = 'C';
  std::string role;      // what the program keeps there: "the recording drive"
  std::string named_by;  // what chose the drive: "PC_DRIVES", "parameter 1 (5)"
};

// The drives a program needs for its command line (argv[1..]).
using DriveNeeds = std::vector<DriveNeed> (*)(const std::vector<std::string>& args);

// "" when every drive needed is mapped to a folder that takes new files (a missing folder is
// made, as DOS makes it on first use); otherwise one line saying which setting or parameter is
// wrong and why.
std::string CheckDrives(const host::DriveMap& drives, const std::vector<DriveNeed>& needs);

}  // namespace computer
