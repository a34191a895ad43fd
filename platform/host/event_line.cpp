// SPDX-License-Identifier: MIT
#include "platform/host/event_line.h"

#include <cstdio>

#include "platform/host/dos_datetime.h"

namespace host {
namespace {

bool NeedsQuotes(std::string_view value) {
  if (value.empty()) return true;
  for (size_t i = 0; i < value.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    if (c <= ' ' || c == 0x7f || c == '"') return true;
  }
  return false;
}

void AppendEscaped(std::string& out, char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  unsigned char u = static_cast<unsigned char>(c);
  if (u < ' ' || u == 0x7f) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(u));
    out += hex;
  } else {
    out += c;
  }
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::string EventValue(std::string_view value) {
  if (!NeedsQuotes(value)) return std::string(value);
  std::string out = "\"";
  for (char c : value) AppendEscaped(out, c);
  return out + "\"";
}

std::string EventTime(int64_t local_seconds) {
  CivilTime t = CivilFromLocalSeconds(local_seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

std::string EventLine(int64_t local_ms, std::string_view name, const EventFields& fields) {
  int64_t seconds = FloorDiv(local_ms, 1000);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03d", int(local_ms - seconds * 1000));
  std::string line = EventTime(seconds) + millis + " " + std::string(name);
  for (const auto& [key, value] : fields) line += " " + key + "=" + EventValue(value);
  return line;
}

}  // namespace host
