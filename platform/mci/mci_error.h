// SPDX-License-Identifier: MIT
// The media control interface's error numbers as its commands return them; 0 means success.
// The numbers and texts are those a program of that era saw through mciGetErrorString, so a
// player component can raise them as they were shown.
#pragma once

#include <string>

namespace mci {

enum class Error {
  kNone = 0,
  kInvalidDeviceId = 257,      // a command to a device that has nothing open
  kHardware = 262,             // the sound output failed
  kUnsupportedFunction = 274,  // record, step, eject: not what a wave player does
  kFileNotFound = 275,
  kOutOfRange = 282,
  kInvalidFile = 296,  // not a RIFF WAVE file of integer PCM samples
};

// The message for an error number, in English as the interface reported it.
std::string ErrorText(Error error);

}  // namespace mci
