// SPDX-License-Identifier: MIT
// The settings of the emulated PC, read from the environment and checked as a whole before
// anything is installed; a bad one stops the program with one line that names it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/computer/alarm_settings.h"
#include "platform/computer/key_script.h"
#include "platform/computer/screen_dump.h"
#include "platform/host/drive_map.h"
#include "platform/linebox/box_program.h"
#include "platform/terminal/front_end.h"

namespace computer {

// Reads a variable of the environment; nullptr when it is not set.
using EnvironmentReader = std::function<const char*(const char* name)>;

// The front end's modes are settings of the PC like any other.
using terminal::ScreenMode;
using terminal::Speed;

struct Settings {
  host::DriveMap drives;                          // PC_DRIVES
  Speed speed = Speed::kRealtime;                 // PC_SPEED
  int64_t clock_start_local_seconds = 946684800;  // PC_CLOCK, else the host's local time
  bool clock_follows_host = false;                // no PC_CLOCK: the host's local time is kept
  KeyScript keys;                                 // PC_KEYS
  std::map<char, uint64_t> disk_free_bytes;       // PC_DISK_FREE, capital letters
  ScreenMode screen = ScreenMode::kNone;          // PC_SCREEN
  std::vector<ScreenDumpRequest> screen_dumps;    // PC_SCREEN_DUMP
  std::string speaker_log;                        // PC_SPEAKER_LOG, "" for none
  linebox::BoxProgram line_box;                   // LINEBOX
  std::string line_box_text;                      // LINEBOX as given ("demo" when unset)
  std::string event_log;                          // LINEREC_EVENT_LOG, "" for none
  AlarmSettings alarms;                           // LINEREC_ALARM_*
  // The program's environment (what dos::GetEnv sees): the reader the settings came from.
  EnvironmentReader environment;
};

// How a program reads its settings.
struct LoadOptions {
  bool stdout_is_tty = false;  // chooses PC_SCREEN's default
  // Every name in the environment (EnvironmentNames): one with a prefix of ours (PC_, LINEREC_,
  // LINEBOX_, in any case) that names no setting is a fault, so that a misspelt setting does not
  // leave what it meant unset. nullptr: not checked.
  const std::vector<std::string>* names = nullptr;
  // A capture device that cannot be opened yet (a USB interface that comes late at boot) starts
  // the box failed, to be opened when it is there, rather than stopping the start: a service
  // that stopped would never try again. The settings that can be checked are checked still.
  bool device_may_come_later = false;
};

// Reads and checks every setting; an empty value counts as unset. On a fault returns nothing and
// leaves in `error` one line for each bad setting, starting with the setting's name (and naming
// the line of a script), joined by "\n".
std::optional<Settings> LoadSettings(const EnvironmentReader& getenv, const LoadOptions& options,
                                     std::string& error);
// The same without the check of names, and with a capture device that must be there now.
std::optional<Settings> LoadSettings(const EnvironmentReader& getenv, bool stdout_is_tty,
                                     std::string& error);

// The names of an environment of NAME=VALUE strings (as `environ`), ending with nullptr.
std::vector<std::string> EnvironmentNames(const char* const* environment);

}  // namespace computer
