// SPDX-License-Identifier: MIT
// The media control interface's error numbers as its commands return them; 0 means success.
// The numbers are those a program of that era saw; the texts are Russian, as the window that
// shows them, so a player component can raise them as they stand.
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

// The message for an error number, in Russian.
std::string ErrorText(Error error);

}  // namespace mci
