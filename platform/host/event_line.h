// SPDX-License-Identifier: MIT
// One line of the event log, the form every program of the system writes its events in:
//   2026-12-22T09:15:02.250 recording_opened line=1 file=C:\1\... time=2026-12-22T09:15:02
// a local time stamp to the millisecond, the event's name, then `key=value` fields in the order
// given. A value that is empty or holds a blank, a double quote or a control character is written
// in double quotes, with `"` and `\` escaped by a backslash and control characters as \n, \r, \t
// or \xHH; any other value is written as it stands, so DOS paths keep their single backslashes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

using EventFields = std::vector<std::pair<std::string, std::string>>;

// `local_ms`: local civil time in milliseconds from 1970-01-01 00:00. No line end.
std::string EventLine(int64_t local_ms, std::string_view name, const EventFields& fields);

// A field's value as the line writes it (quoted only where it must be).
std::string EventValue(std::string_view value);

// "YYYY-MM-DDTHH:MM:SS" of local civil seconds, the form times take inside fields.
std::string EventTime(int64_t local_seconds);

}  // namespace host
