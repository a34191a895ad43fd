// SPDX-License-Identifier: MIT
// Screen dumps (PC_SCREEN_DUMP): the 80x25 text screen written to a file as 25 lines of 80
// characters (code page 866 decoded to UTF-8 with the screen's glyphs, 0x00 as a blank), then 25
// lines of 80 attributes as two upper-case hex digits each, every line ending in "\n".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc {
class Machine;
}

namespace computer {

struct ScreenDumpRequest {
  std::string file;
  std::optional<double> at_seconds;  // none: when the program ends
  bool operator==(const ScreenDumpRequest&) const = default;
};

// `cells` as pc::TextVideo::Cells() holds them: character, attribute, row by row.
std::string FormatScreenDump(const uint8_t* cells);
// False when the file cannot be written.
bool WriteScreenDump(const uint8_t* cells, const std::string& path);

// Puts the requests that have a time on the machine's schedule. A dump that cannot be written is
// reported on the host's standard error; the program goes on.
void ScheduleScreenDumps(pc::Machine& machine, const std::vector<ScreenDumpRequest>& requests);
// Writes the requests without a time; called once the program has ended. False if one failed
// (reported as above).
bool WriteFinalScreenDumps(pc::Machine& machine, const std::vector<ScreenDumpRequest>& requests);

}  // namespace computer
