// SPDX-License-Identifier: MIT
#include "platform/winfs/private/windows_path.h"

namespace winfs {
namespace {

bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

bool IsLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

void Append(std::vector<std::string>& components, std::string_view name) {
  if (name.empty() || name == ".") return;
  if (name == "..") {
    // Above the root there is only the root.
    if (!components.empty()) components.pop_back();
    return;
  }
  components.emplace_back(name);
}

void AppendAll(std::vector<std::string>& components, std::string_view text) {
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = at;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    Append(components, text.substr(at, end - at));
    at = end + 1;
  }
}

// The last name loses trailing blanks and dots, as the full-path service strips them ("a." is
// "a"), but "." and ".." are names of their own.
std::string_view StripTail(std::string_view text) {
  size_t start = text.find_last_of("\\/");
  start = start == std::string_view::npos ? 0 : start + 1;
  std::string_view last = text.substr(start);
  if (last == "." || last == "..") return text;
  size_t end = text.size();
  while (end > start && (text[end - 1] == '.' || text[end - 1] == ' ')) --end;
  return text.substr(0, end);
}

}  // namespace

std::string FullPath::Text() const {
  std::string text{drive, ':'};
  for (const std::string& name : components) text += "\\" + name;
  if (components.empty() || trailing_separator) text += '\\';
  return text;
}

std::optional<FullPath> MakeFull(std::string_view name, char current_drive,
                                 const std::function<FullPath(char)>& current_of) {
  if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) return std::nullopt;
  FullPath full;
  std::string_view rest = name;
  bool has_drive = name.size() >= 2 && IsLetter(name[0]) && name[1] == ':';
  if (has_drive) {
    full.drive = name[0];
    rest = name.substr(2);
  } else {
    full.drive = current_drive;
  }
  full.trailing_separator = !rest.empty() && IsSeparator(rest.back());
  if (rest.empty() || !IsSeparator(rest[0])) {
    FullPath base = current_of(full.drive);
    if (!has_drive) full.drive = base.drive;
    full.components = base.components;
  }
  AppendAll(full.components, StripTail(rest));
  if (full.components.empty()) full.trailing_separator = false;
  return full;
}

FullPath ParseFull(std::string_view full_text) {
  FullPath full;
  if (full_text.size() >= 2 && full_text[1] == ':') {
    full.drive = full_text[0];
    full_text.remove_prefix(2);
  }
  AppendAll(full.components, full_text);
  return full;
}

bool ValidName(std::string_view name) {
  if (name.empty()) return false;
  for (char ch : name) {
    if (static_cast<unsigned char>(ch) < 0x20) return false;
    switch (ch) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '|':
      case '?':
      case '*':
        return false;
      default:
        break;
    }
  }
  return true;
}

}  // namespace winfs
