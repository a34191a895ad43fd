// SPDX-License-Identifier: MIT
// What the recorder does that whoever runs it watches for: the marker file it keeps while no
// recording is open (searched for on every pass of its main loop) and the tone it sounds while
// the line box has failed. Said once here, for the recorder and its watchers alike.
#pragma once

#include <cstdint>
#include <string_view>

namespace common {

// Always on C:, whatever the recording drive, in the letters the recorder writes it with; DOS
// matches names in any case.
inline constexpr std::string_view kMarkerFile = "c:\\11$$.dat";
inline constexpr uint16_t kAlarmHz = 500;

}  // namespace common
