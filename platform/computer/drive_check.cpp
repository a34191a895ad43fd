// SPDX-License-Identifier: MIT
#include "platform/computer/drive_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace computer {
namespace {

// Why no file can be made in `folder`, "" when one can. The probe is a dot name, which DOS does
// not see, and is gone before the program starts.
std::string FolderFault(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0)
    return std::string("cannot be used: ") + std::strerror(errno);
  if (!S_ISDIR(status.st_mode)) return "is not a folder";
  std::string probe = folder + "/.linerec-probe-XXXXXX";
  int fd = mkstemp(probe.data());
  if (fd < 0) return std::string("takes no new files: ") + std::strerror(errno);
  close(fd);
  unlink(probe.c_str());
  return "";
}

}  // namespace

std::string CheckDrives(const host::DriveMap& drives, const std::vector<DriveNeed>& needs) {
  for (const DriveNeed& need : needs) {
    std::string drive = need.role + " " + std::string(1, need.letter) + ":";
    if (!drives.Mapped(need.letter)) {
      return need.named_by + ": " + drive + " is not in the drive map (PC_DRIVES)";
    }
    const std::string& folder = drives.Folder(need.letter);
    if (std::string fault = FolderFault(folder); !fault.empty()) {
      return std::string("PC_DRIVES: ")
          .append(drive)
          .append(" (")
          .append(folder)
          .append(") ")
          .append(fault);
    }
  }
  return "";
}

}  // namespace computer
