// SPDX-License-Identifier: MIT
// Catalogue entries: the start of a recording read from its file name, the date of a dated
// directory read from its name, and the one text line that is all the viewer keeps of a listed
// recording: channel, start, end and size in fixed columns, the full path from character 81.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/recording_name.h"

namespace viewer {

using DateTime = common::RecordingTime;

// Names are read as the code page spells them, a character it lacks being one without a code.
// Names of the wrong length, and the year of a character outside the code table, still give a
// start (1 January 1900; 1999); anything else that cannot be a moment of the calendar gives
// nothing: a character outside the table for month, day or hour, a minus sign opening the
// minutes or seconds (after a blank it ends a number of no digits: 0), a day its month does not
// have. Such files are not listed.
std::optional<DateTime> RecordingStart(std::string_view file_name);
// The same rules for the first three characters of a directory's last component; names shorter
// than that date from 1 January 1900. A directory of no valid date is not searched.
std::optional<DateTime> DirectoryDate(std::string_view directory_path);

inline constexpr DateTime kUndatedStart = {1900, 1, 1, 0, 0, 0};

// The length of a UTF-8 path in characters of the code page (a character it lacks counts one).
size_t CodePageLength(std::string_view host_path);

// "dd.mm.yy hh:nn:ss".
std::string FormatCatalogueTime(const DateTime& time);
// The moment a directory search reports as a file's last write, in DOS packed local time.
DateTime FromDosDateTime(uint32_t dos_date_time);

inline constexpr size_t kLineTextColumns = 80;
inline constexpr size_t kLineCaptionColumns = 52;
std::string CatalogueLine(int channel, const DateTime& start, const DateTime& end, int64_t size,
                          std::string_view full_path);
// Everything from character 81 on, leading blanks removed; empty for a shorter line.
std::string PathOfLine(std::string_view line);

}  // namespace viewer
