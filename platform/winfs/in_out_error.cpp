// SPDX-License-Identifier: MIT
#include "platform/winfs/in_out_error.h"

namespace winfs {

std::string InOutErrorText(int error_code) {
  switch (error_code) {
    case 2:
      return "File not found";
    case 3:
      return "Path not found";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 6:
      return "Invalid file handle";
    case 12:
      return "Invalid file access code";
    case 15:
      return "Invalid drive number";
    case 100:
      return "Disk read error";
    case 101:
      return "Disk write error";
    case 102:
      return "File not assigned";
    case 103:
      return "File not open";
    case 104:
      return "File not open for input";
    case 105:
      return "File not open for output";
  }
  std::string text = "I/O error ";
  text += std::to_string(error_code);
  return text;
}

}  // namespace winfs
