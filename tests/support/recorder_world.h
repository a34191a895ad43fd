// SPDX-License-Identifier: MIT
// A fresh emulated PC for one run of linerec: a temporary drive map, a line box program, a key
// script, a fixed clock; and what a test looks at afterwards (files, screen cells, vectors).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/recording_format.h"
#include "common/recording_name.h"
#include "platform/computer/dos_computer.h"
#include "platform/computer/settings.h"
#include "platform/linebox/box_program.h"
#include "tests/support/temp_folder.h"

namespace recorder_test {

struct RecordingFile {
  std::string name;  // as DOS shows it: capitals
  std::vector<uint8_t> bytes;
  common::DecodedRecording decoded;
};

// 2005-03-07 09:04:00, local civil time.
inline constexpr int64_t kDefaultClock = 1110186240;

class World {
 public:
  // Drive C: is mapped to a fresh folder unless `with_drive_c` is false.
  explicit World(bool with_drive_c = true);

  // The line box: a call script, raw frames, or none. Without either the box is off.
  void BoxScript(std::string_view script);
  void BoxRaw(std::vector<uint8_t> bytes);
  // Key script lines "SECONDS KEYS"; TypeExitCode types the delivered code and Enter.
  void Keys(std::string_view line);
  void TypeExitCode(double seconds, std::string_view code = "5837");
  void SetEnvironment(const std::string& name, const std::string& value);
  void MapDrive(char letter);
  void SetClock(int64_t local_seconds) { settings_.clock_start_local_seconds = local_seconds; }
  void SetDiskFree(char letter, uint64_t bytes) { settings_.disk_free_bytes[letter] = bytes; }

  // Builds the computer (once); hooks and power-off are set on it before Run.
  computer::DosComputer& Computer();
  int Run(const std::vector<std::string>& args = {});
  // Runs until the exit code typed at `seconds` ends the recorder; the status is checked.
  void RunAndExitAt(double seconds, const std::vector<std::string>& args = {});

  std::string Folder(char drive) const;
  std::vector<RecordingFile> Recordings(int channel, char drive = 'C') const;
  bool FileExists(const std::string& dos_path_under_drive, char drive = 'C') const;

  // Screen cells, rows and columns from 1 as the recorder counts them.
  const linebox::BoxProgram& BoxProgram() const { return settings_.line_box; }
  const std::string& TempPath() const { return temp_.Path(); }

  std::string ScreenText(int row, int column, int length);
  uint8_t ScreenAttr(int row, int column);

 private:
  test_support::TempFolder temp_;
  std::map<std::string, std::string> environment_;
  std::string key_script_;
  computer::Settings settings_;
  std::unique_ptr<computer::DosComputer> computer_;
};

// What the recorder's files of one channel hold, call by call, for the samples the box sent in
// each call: bit 0 cleared, and the coder's last run of a call carried over to the start of the
// next call's file (the last call's last run is in no file).
std::vector<std::vector<uint8_t>> ExpectedRecordings(
    const std::vector<std::vector<uint8_t>>& calls);

// The samples the box sent on `line` (1 to 8), cut into the script's calls of that line.
std::vector<std::vector<uint8_t>> SentCalls(computer::DosComputer& computer,
                                            const linebox::BoxProgram& program, int line);

// Code page 866 bytes of a UTF-8 text, for comparing screen cells.
std::string Cp866(std::string_view utf8);

// Every host file below `folder`, relative paths in DOS capitals.
std::vector<std::string> FilesBelow(const std::string& folder);

}  // namespace recorder_test
