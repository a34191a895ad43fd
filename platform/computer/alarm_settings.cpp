// SPDX-License-Identifier: MIT
#include "platform/computer/alarm_settings.h"

#include <cctype>
#include <optional>
#include <string_view>

#include "platform/computer/private/setting_text.h"

namespace computer {
namespace {

using Value = std::string_view;

// Longer limits would outrun the emulated clock's nanoseconds long before they mattered.
constexpr int64_t kLongestLimitS = 366LL * 24 * 3600;
constexpr double kLongestTimeoutS = 24 * 3600;

struct Unit {
  char suffix;
  uint64_t factor;
};

constexpr Unit kTimeUnits[] = {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 24 * 3600}};
constexpr Unit kSizeUnits[] = {{'k', uint64_t(1) << 10},
                               {'m', uint64_t(1) << 20},
                               {'g', uint64_t(1) << 30},
                               {'t', uint64_t(1) << 40}};

// A count with an optional unit letter, either case, sizes in powers of two ("90m", "2h", "512M");
// nothing on a fault.
std::optional<uint64_t> ParseWithUnit(Value value, const Unit* units, size_t unit_count) {
  uint64_t factor = 1;
  for (size_t i = 0; i < unit_count && !value.empty(); ++i) {
    if (std::tolower(static_cast<unsigned char>(value.back())) == units[i].suffix) {
      factor = units[i].factor;
      value.remove_suffix(1);
      break;
    }
  }
  std::optional<uint64_t> count = ParseCount(value);
  if (!count || *count > UINT64_MAX / factor) return std::nullopt;
  return *count * factor;
}

bool LoadSwitch(Value value, bool& on, std::string& fault) {
  if (value == "on") {
    on = true;
  } else if (value == "off") {
    on = false;
  } else {
    fault = "expected 'on' or 'off', got " + Quoted(value);
    return false;
  }
  return true;
}

// "off" (0) or a count with a unit up to `most`; `expected` says what else may be written.
bool LoadLimit(Value value, const Unit* units, size_t unit_count, uint64_t most,
               const char* expected, uint64_t& limit, std::string& fault) {
  std::optional<uint64_t> parsed = value == "off" ? 0 : ParseWithUnit(value, units, unit_count);
  if (!parsed || *parsed > most) {
    fault = std::string("expected 'off' or ") + expected + ", got " + Quoted(value);
    return false;
  }
  limit = *parsed;
  return true;
}

bool LoadLimitSeconds(Value value, int64_t& seconds, std::string& fault) {
  uint64_t limit = 0;
  if (!LoadLimit(value, kTimeUnits, std::size(kTimeUnits), kLongestLimitS,
                 "a time up to 366d such as '7200', '90m' or '2h'", limit, fault)) {
    return false;
  }
  seconds = int64_t(limit);
  return true;
}

bool LoadLimitBytes(Value value, uint64_t& bytes, std::string& fault) {
  return LoadLimit(value, kSizeUnits, std::size(kSizeUnits), UINT64_MAX,
                   "a size in bytes such as '1073741824', '500M' or '2G'", bytes, fault);
}

// Run directly, never through a shell or a search of PATH, so the path alone says what runs;
// whether it is there is seen when an alarm comes, and said then.
bool LoadCommand(Value value, std::string& command, std::string& fault) {
  if (value.front() != '/') {
    fault = "expected the absolute path of a program, got " + Quoted(value);
    return false;
  }
  command = std::string(value);
  return true;
}

bool LoadTimeout(Value value, double& seconds, std::string& fault) {
  std::optional<double> parsed = ParseSeconds(value);
  if (!parsed || *parsed <= 0 || *parsed > kLongestTimeoutS) {
    fault = "expected a number of seconds above 0 and up to 86400, got " + Quoted(value);
    return false;
  }
  seconds = *parsed;
  return true;
}

struct AlarmLoader {
  const char* name;
  std::function<bool(Value, AlarmSettings&, std::string&)> load;
};

const AlarmLoader kAlarmLoaders[] = {
    {"LINEREC_ALARM_BOX_FAILED",
     [](Value v, AlarmSettings& a, std::string& f) { return LoadSwitch(v, a.box_failed, f); }},
    {"LINEREC_ALARM_RECORDING_FAILED",
     [](Value v, AlarmSettings& a, std::string& f) {
       return LoadSwitch(v, a.recording_failed, f);
     }},
    {"LINEREC_ALARM_STUCK_LINE",
     [](Value v, AlarmSettings& a, std::string& f) {
       return LoadLimitSeconds(v, a.stuck_line_s, f);
     }},
    {"LINEREC_ALARM_SILENT_LINE",
     [](Value v, AlarmSettings& a, std::string& f) {
       return LoadLimitSeconds(v, a.silent_line_s, f);
     }},
    {"LINEREC_ALARM_LOW_SPACE",
     [](Value v, AlarmSettings& a, std::string& f) {
       return LoadLimitBytes(v, a.low_space_bytes, f);
     }},
    {"LINEREC_ALARM_ABNORMAL_END",
     [](Value v, AlarmSettings& a, std::string& f) { return LoadSwitch(v, a.abnormal_end, f); }},
    {"LINEREC_ALARM_COMMAND",
     [](Value v, AlarmSettings& a, std::string& f) { return LoadCommand(v, a.command, f); }},
    {"LINEREC_ALARM_COMMAND_TIMEOUT",
     [](Value v, AlarmSettings& a, std::string& f) {
       return LoadTimeout(v, a.command_timeout_s, f);
     }},
};

}  // namespace

bool LoadAlarmSettings(const std::function<const char*(const char*)>& getenv, AlarmSettings& alarms,
                       std::string& faults) {
  bool all_good = true;
  for (const AlarmLoader& loader : kAlarmLoaders) {
    const char* text = getenv(loader.name);
    Value value = text ? Trim(text) : Value();
    if (value.empty()) continue;
    std::string fault;
    if (loader.load(value, alarms, fault)) continue;
    all_good = false;
    if (!faults.empty()) faults += '\n';
    faults += std::string(loader.name) + ": " + fault;
  }
  return all_good;
}

std::vector<std::string_view> AlarmSettingNames() {
  std::vector<std::string_view> names;
  for (const AlarmLoader& loader : kAlarmLoaders) names.emplace_back(loader.name);
  return names;
}

}  // namespace computer
