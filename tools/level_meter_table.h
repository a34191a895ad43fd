// SPDX-License-Identifier: MIT
// The figures a line is set up by, as a table that can be pasted into the settings file: each
// line's idle floor, its peak, its clipped samples and the VOX threshold suggested for it, as
// comments, then the LINEBOX_VOX_DBFS line those thresholds make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct LineFigures {
  // The telephone band's level (what the VOX hears) that nine in ten of the last minute's
  // 100 ms spans reached: the line's idle noise and hum, whatever calls there were meanwhile.
  // Nothing before the first span.
  std::optional<double> floor_dbfs;
  double peak_dbfs = -120;  // of what went to the line, a full-scale sine's peak at 0
  uint64_t clipped = 0;     // samples past the 8-bit line's range
};

// Above the floor, the 20 ms level of steady noise wanders by 2 to 3 dB, and hum and crosstalk
// change by a few dB with the line's state (on or off hook, the neighbouring pair in a call):
// 12 dB clears all of that, while speech from a line tap (-30 to -15 dBFS, a quiet call -45)
// stands well above a floor of -55 dBFS or less plus the margin.
inline constexpr double kThresholdMarginDb = 12;
// A threshold lower than this opens on the faintest crosstalk, and no speech needs it.
inline constexpr double kLowestSuggestedDbfs = -60;
// A suggestion above this leaves quiet speech below the threshold: the line is too noisy.
inline constexpr double kHighestUsefulDbfs = -30;

// The floor plus the margin, no lower than kLowestSuggestedDbfs and no higher than full scale
// (what LINEBOX_VOX_DBFS takes), in whole dB.
int SuggestedThresholdDbfs(double floor_dbfs);

// "# line  idle floor  ..." and a row per line; then LINEBOX_VOX_DBFS=... once every line has a
// floor, and a comment for each line whose floor is too high for speech to clear.
std::vector<std::string> DrawLevelTable(const std::vector<LineFigures>& lines);

// The table of a measurement of `seconds` on `source` ("alsa:hw:1", as opened: "S16_LE 8000 Hz,
// 2 channels"), headed by comments that say what its figures are.
std::vector<std::string> DrawMeasurement(const std::string& source, const std::string& description,
                                         double seconds, const std::vector<LineFigures>& lines);

}  // namespace tools
