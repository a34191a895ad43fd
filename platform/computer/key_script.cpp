// SPDX-License-Identifier: MIT
#include "platform/computer/key_script.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/computer/private/setting_text.h"
#include "platform/pc/machine.h"

namespace computer {
namespace {

// Far more than any hand-written or generated script of key presses needs.
constexpr uintmax_t kMaxKeyScriptBytes = 16 * 1024 * 1024;

bool IsLetterOrDigit(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}

// The keys of one line; on a fault says what is wrong in `error`.
std::optional<std::vector<terminal::Keystroke>> ParseKeys(std::string_view text,
                                                          std::string& error) {
  std::vector<terminal::Keystroke> keys;
  size_t i = 0;
  while (i < text.size()) {
    char ch = text[i];
    if (IsBlank(ch)) {
      ++i;
    } else if (ch == '<') {
      size_t close = text.find('>', i);
      if (close == std::string_view::npos) {
        error = Quoted(text.substr(i)) + " has no closing '>'";
        return std::nullopt;
      }
      std::string_view name = text.substr(i + 1, close - i - 1);
      std::optional<terminal::Keystroke> key = terminal::KeystrokeForName(name);
      if (!key) {
        error = "unknown key " + Quoted(text.substr(i, close - i + 1));
        return std::nullopt;
      }
      keys.push_back(*key);
      i = close + 1;
    } else if (IsLetterOrDigit(ch)) {
      keys.push_back(*terminal::KeystrokeForCharacter(ch));
      ++i;
    } else {
      error = Quoted(std::string_view(&text[i], 1)) +
              " is not a key: letters and digits stand for themselves, other keys are named "
              "as in <Enter>";
      return std::nullopt;
    }
  }
  if (keys.empty()) {
    error = "no keys after the time";
    return std::nullopt;
  }
  return keys;
}

std::optional<KeyScript::Entry> ParseLine(std::string_view line, std::string& error) {
  size_t blank = 0;
  while (blank < line.size() && !IsBlank(line[blank])) ++blank;
  std::string_view time = line.substr(0, blank);
  std::optional<double> seconds = ParseSeconds(time);
  if (!seconds) {
    error = "expected SECONDS KEYS, and " + Quoted(time) + " is not a number of seconds";
    return std::nullopt;
  }
  std::optional<std::vector<terminal::Keystroke>> keys = ParseKeys(line.substr(blank), error);
  if (!keys) return std::nullopt;
  return KeyScript::Entry{*seconds, std::move(*keys)};
}

std::optional<KeyScript> ParseLines(std::string_view text, const std::string& where,
                                    std::string& error) {
  KeyScript script;
  std::vector<std::string_view> lines = SplitAny(text, "\n;");
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string_view line = Trim(lines[n]);
    if (line.empty() || line.front() == '#') continue;
    std::optional<KeyScript::Entry> entry = ParseLine(line, error);
    if (!entry) {
      std::string located = where;
      located.append("line ").append(std::to_string(n + 1)).append(": ").append(error);
      error = std::move(located);
      return std::nullopt;
    }
    script.entries.push_back(std::move(*entry));
  }
  return script;
}

}  // namespace

std::optional<KeyScript> ParseKeyScript(std::string_view text, std::string& error) {
  if (text.empty() || text.front() != '@') return ParseLines(text, "", error);
  std::string path(text.substr(1));
  if (path.empty()) {
    error = "no file named after '@'";
    return std::nullopt;
  }
  // Only a regular file of a sensible size: /dev/zero would be read until memory runs out, and
  // a FIFO would hold the start up for as long as nobody writes to it.
  std::error_code code;
  if (!std::filesystem::is_regular_file(path, code)) {
    error = "cannot read " + Quoted(path) +
            (std::filesystem::exists(path, code) ? ": not a regular file" : ": no such file");
    return std::nullopt;
  }
  if (std::filesystem::file_size(path, code) > kMaxKeyScriptBytes) {
    error = Quoted(path) + " is larger than " + std::to_string(kMaxKeyScriptBytes) + " bytes";
    return std::nullopt;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    error = "cannot read " + Quoted(path);
    return std::nullopt;
  }
  std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return ParseLines(content, path + " ", error);
}

void ScheduleKeyScript(pc::Machine& machine, const KeyScript& script) {
  for (const KeyScript::Entry& entry : script.entries) {
    int64_t press_ns = std::llround(entry.at_seconds * 1e9);
    for (const terminal::Keystroke& key : entry.keys) {
      terminal::ScheduleKeystroke(machine, key, press_ns);
      press_ns += terminal::kKeyIntervalNs;
    }
  }
}

}  // namespace computer
