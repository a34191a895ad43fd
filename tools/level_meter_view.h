// SPDX-License-Identifier: MIT
// What the level meter shows, as text lines: a heading naming the device, then one line per
// line of the box with its level as a bar in dBFS, the threshold marked in the bar, the level
// and the threshold as numbers and whether the VOX holds the line active; below them the table
// of the lines' figures, as linebox-levels --for prints it.
#pragma once

#include <string>
#include <vector>

#include "tools/level_meter_table.h"

namespace tools {

struct MeterLine {
  double level_dbfs = 0;  // of the telephone band, as the VOX hears it
  double threshold_dbfs = 0;
  bool active = false;
  LineFigures figures;
};

struct MeterView {
  std::string device;       // as LINEBOX names it: "alsa:hw:1"
  std::string description;  // as opened, "" while the device is not working
  std::string fault;        // why the device last failed, "" while it works
  std::vector<MeterLine> lines;
};

// The bar spans the thresholds the box accepts, -90 to 0 dBFS.
inline constexpr int kBarCells = 45;
inline constexpr double kBarLowestDbfs = -90;

std::vector<std::string> DrawMeter(const MeterView& view);

// One line's row, "line 1 [####|----] -12.3 dBFS active  threshold -40.0"; `number` from 1.
std::string DrawMeterLine(int number, const MeterLine& line);

}  // namespace tools
