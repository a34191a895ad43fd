// SPDX-License-Identifier: MIT
// Where recordings lie and what they are called: one directory per channel on the recording
// drive, names made from the clock values.
#pragma once

#include <string>

#include "recorder/private/recorder_state.h"

namespace linerec {

// "C:\1" for channel 0 with drive number 0; "D:\8" for channel 7 with drive number 4.
std::string ChannelDirectory(int channel);
// The 10-character name for `moment` (the clock values unless said otherwise).
std::string RecordingName(int channel);
std::string RecordingName(int channel, const ClockValues& moment);

// The full path for a new recording of `channel`. A name that is taken already (two recordings
// of one channel created within the same second, or a file left from an earlier run with the
// clock set back) would replace a call on disk; the name of the next second that is still free
// is taken instead, so every name still decodes to within a second or two of the truth. With
// no free name in the minute the first one is given, and the exclusive create refuses it: no
// recording is ever written over another. `folder_missing` tells that the channel's directory
// was not there to search.
std::string FreeRecordingPath(int channel, bool& folder_missing);

}  // namespace linerec
