// SPDX-License-Identifier: MIT
#include "platform/mci/mci_error.h"

namespace mci {

std::string ErrorText(Error error) {
  switch (error) {
    case Error::kNone:
      return "The specified command was carried out.";
    case Error::kInvalidDeviceId:
      return "Invalid MCI device ID. Use the ID returned when opening the MCI device.";
    case Error::kHardware:
      return "There is a problem with your media device. Make sure it is working correctly or "
             "contact the device manufacturer.";
    case Error::kUnsupportedFunction:
      return "The MCI device the system is using does not support the specified command.";
    case Error::kFileNotFound:
      return "Cannot find the specified file. Make sure the path and filename are correct.";
    case Error::kOutOfRange:
      return "The specified parameter is out of range for the specified command.";
    case Error::kInvalidFile:
      return "The specified file cannot be played on the specified MCI device. The file may be "
             "corrupt, not in the correct format, or no file handler available for this format.";
  }
  return "Unknown MCI error.";
}

}  // namespace mci
