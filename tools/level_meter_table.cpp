// SPDX-License-Identifier: MIT
#include "tools/level_meter_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tools {
namespace {

std::string Row(int number, const LineFigures& line) {
  char floor[16] = "     -";
  if (line.floor_dbfs) std::snprintf(floor, sizeof floor, "%6.1f", *line.floor_dbfs);
  char suggested[16] = "-";
  if (line.floor_dbfs) {
    std::snprintf(suggested, sizeof suggested, "%d", SuggestedThresholdDbfs(*line.floor_dbfs));
  }
  char row[128];
  std::snprintf(row, sizeof row, "# %-4d %s dBFS  %6.1f dBFS  %7llu  %s", number, floor,
                line.peak_dbfs, static_cast<unsigned long long>(line.clipped), suggested);
  return row;
}

}  // namespace

int SuggestedThresholdDbfs(double floor_dbfs) {
  return int(std::lround(std::clamp(floor_dbfs + kThresholdMarginDb, kLowestSuggestedDbfs, 0.0)));
}

std::vector<std::string> DrawLevelTable(const std::vector<LineFigures>& lines) {
  std::vector<std::string> text{"# line  idle floor       peak  clipped  threshold"};
  std::string setting = "LINEBOX_VOX_DBFS=";
  std::vector<std::string> warnings;
  bool complete = !lines.empty();
  for (size_t i = 0; i < lines.size(); ++i) {
    const int number = int(i) + 1;
    text.push_back(Row(number, lines[i]));
    if (!lines[i].floor_dbfs) {
      complete = false;
      continue;
    }
    const int suggested = SuggestedThresholdDbfs(*lines[i].floor_dbfs);
    setting += (i > 0 ? "," : "") + std::to_string(suggested);
    if (suggested > kHighestUsefulDbfs) {
      warnings.push_back("# line " + std::to_string(number) +
                         ": its idle floor is too high for quiet speech to clear the threshold;"
                         " look for hum or crosstalk on its wiring");
    }
  }
  text.insert(text.end(), warnings.begin(), warnings.end());
  if (complete) text.push_back(setting);
  return text;
}

std::vector<std::string> DrawMeasurement(const std::string& source, const std::string& description,
                                         double seconds, const std::vector<LineFigures>& lines) {
  char measured[160];
  std::snprintf(measured, sizeof measured, "# linebox-levels: %.0f s on %s (%s)", seconds,
                source.c_str(), description.c_str());
  char margin[200];
  std::snprintf(margin, sizeof margin,
                "# threshold: the idle floor plus %.0f dB, no lower than %.0f dBFS, for "
                "LINEBOX_VOX_DBFS",
                kThresholdMarginDb, kLowestSuggestedDbfs);
  std::vector<std::string> text{
      measured,
      "# idle floor: the level of the telephone band (as the VOX hears it) that 9 in 10 of the",
      "# last minute's 100 ms spans reached; peak and clipped: of what went to the 8-bit line",
      margin};
  const std::vector<std::string> table = DrawLevelTable(lines);
  text.insert(text.end(), table.begin(), table.end());
  return text;
}

}  // namespace tools
