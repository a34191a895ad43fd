// SPDX-License-Identifier: MIT
// The alarms' settings (LINEREC_ALARM_*): which alarms are on, their limits, and the command
// that tells someone. A limit of 0 means the alarm is off.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace computer {

struct AlarmSettings {
  bool box_failed = true;                        // LINEREC_ALARM_BOX_FAILED
  bool recording_failed = true;                  // LINEREC_ALARM_RECORDING_FAILED
  int64_t stuck_line_s = 2 * 3600;               // LINEREC_ALARM_STUCK_LINE
  int64_t silent_line_s = 0;                     // LINEREC_ALARM_SILENT_LINE
  uint64_t low_space_bytes = uint64_t(1) << 30;  // LINEREC_ALARM_LOW_SPACE
  bool abnormal_end = true;                      // LINEREC_ALARM_ABNORMAL_END
  std::string command;                           // LINEREC_ALARM_COMMAND, "" for none
  double command_timeout_s = 30;                 // LINEREC_ALARM_COMMAND_TIMEOUT
};

// Reads every LINEREC_ALARM_* variable (an empty value counts as unset) into `alarms`. Each bad
// one adds a line "NAME: why" to `faults` (lines joined by "\n"); returns whether all were good.
bool LoadAlarmSettings(const std::function<const char*(const char*)>& getenv, AlarmSettings& alarms,
                       std::string& faults);

// The names LoadAlarmSettings reads.
std::vector<std::string_view> AlarmSettingNames();

}  // namespace computer
