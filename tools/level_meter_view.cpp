// SPDX-License-Identifier: MIT
#include "tools/level_meter_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tools {
namespace {

// The cells a level fills: none at the bottom of the scale, all at full scale.
int CellsOf(double dbfs) {
  const double fraction = (dbfs - kBarLowestDbfs) / -kBarLowestDbfs;
  return std::clamp(int(std::lround(fraction * kBarCells)), 0, kBarCells);
}

std::string Bar(const MeterLine& line) {
  const int filled = CellsOf(line.level_dbfs);
  // The mark sits in the cell the threshold starts, so a level that reaches it covers it.
  const int mark = std::min(CellsOf(line.threshold_dbfs), kBarCells - 1);
  std::string bar(size_t(kBarCells), '-');
  std::fill_n(bar.begin(), filled, '#');
  if (mark >= filled) bar[size_t(mark)] = '|';
  return "[" + bar + "]";
}

std::string Heading(const MeterView& view) {
  std::string heading = view.device;
  if (!view.fault.empty()) {
    heading += "  device failed: " + view.fault + " (trying again)";
  } else if (!view.description.empty()) {
    heading += "  " + view.description;
  }
  return heading + "  - any key or Ctrl-C ends";
}

}  // namespace

std::string DrawMeterLine(int number, const MeterLine& line) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, " %6.1f dBFS %-6s threshold %.1f", line.level_dbfs,
                line.active ? "active" : "idle", line.threshold_dbfs);
  return "line " + std::to_string(number) + " " + Bar(line) + numbers;
}

std::vector<std::string> DrawMeter(const MeterView& view) {
  std::vector<std::string> text{Heading(view)};
  std::vector<LineFigures> figures;
  for (size_t i = 0; i < view.lines.size(); ++i) {
    text.push_back(DrawMeterLine(int(i) + 1, view.lines[i]));
    figures.push_back(view.lines[i].figures);
  }
  if (figures.empty()) return text;
  std::vector<std::string> table = DrawLevelTable(figures);
  text.insert(text.end(), table.begin(), table.end());
  return text;
}

}  // namespace tools
