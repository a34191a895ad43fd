// SPDX-License-Identifier: MIT
#include "platform/dos/private/dos_path.h"

#include <cstring>

#include "platform/host/ascii.h"
#include "platform/host/code_pages.h"

namespace dos {
namespace {

constexpr size_t kBaseLength = 8;
constexpr size_t kExtensionLength = 3;

// Characters a FAT directory entry may hold besides letters, digits and the bytes from 0x80 on.
constexpr std::string_view kNamePunctuation = "!#$%&'()-@^_`{}~";

bool IsNameChar(char ch) {
  uint8_t byte = uint8_t(ch);
  if (byte >= 0x80) return true;
  if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) return true;
  return kNamePunctuation.find(ch) != std::string_view::npos;
}

bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

int DriveIndex(char letter) { return host::AsciiUpper(letter) - 'A'; }

// Fills one field of the 11-character form; false on a character no name may hold.
bool FillField(std::string_view part, char* field, size_t length, bool wildcards) {
  std::memset(field, ' ', length);
  for (size_t i = 0; i < part.size() && i < length; ++i) {
    char ch = part[i];
    if (wildcards && ch == '*') {
      std::memset(field + i, '?', length - i);
      return true;
    }
    if (wildcards && ch == '?') {
      field[i] = '?';
    } else if (IsNameChar(ch)) {
      field[i] = host::AsciiUpper(ch);
    } else {
      return false;
    }
  }
  // What lies past the field's length is dropped unread but must still be a name.
  for (size_t i = length; i < part.size(); ++i) {
    if (!IsNameChar(part[i]) && !(wildcards && (part[i] == '*' || part[i] == '?'))) return false;
  }
  return true;
}

std::optional<NameFields> SplitIntoFields(std::string_view name, bool wildcards) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (extension.find('.') != std::string_view::npos) return std::nullopt;
  NameFields fields;
  if (!FillField(base, fields.data(), kBaseLength, wildcards) ||
      !FillField(extension, fields.data() + kBaseLength, kExtensionLength, wildcards)) {
    return std::nullopt;
  }
  return fields;
}

// Applies one component of a directory path to `names`.
bool ApplyComponent(std::string_view component, std::vector<std::string>& names) {
  if (component == ".") return true;
  if (component == "..") {
    if (names.empty()) return false;
    names.pop_back();
    return true;
  }
  std::optional<std::string> name = CanonicalName(component);
  if (!name) return false;
  names.push_back(std::move(*name));
  return true;
}

}  // namespace

std::optional<std::string> CanonicalName(std::string_view name) {
  std::optional<NameFields> fields = SplitIntoFields(name, false);
  if (!fields || (*fields)[0] == ' ') return std::nullopt;
  return NameFromFields(*fields);
}

std::optional<NameFields> PatternFields(std::string_view pattern) {
  if (pattern == "." || pattern == "..") return FieldsOf(pattern);
  return SplitIntoFields(pattern, true);
}

NameFields FieldsOf(std::string_view canonical_name) {
  NameFields fields;
  fields.fill(' ');
  if (canonical_name == "." || canonical_name == "..") {
    std::memcpy(fields.data(), canonical_name.data(), canonical_name.size());
    return fields;
  }
  size_t dot = canonical_name.find('.');
  std::string_view base = canonical_name.substr(0, dot);
  std::memcpy(fields.data(), base.data(), std::min(base.size(), kBaseLength));
  if (dot != std::string_view::npos) {
    std::string_view extension = canonical_name.substr(dot + 1);
    std::memcpy(fields.data() + kBaseLength, extension.data(),
                std::min(extension.size(), kExtensionLength));
  }
  return fields;
}

bool FieldsMatch(const NameFields& pattern, const NameFields& name) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

bool HasWildcards(const NameFields& pattern) {
  for (char ch : pattern) {
    if (ch == '?') return true;
  }
  return false;
}

std::string NameFromFields(const NameFields& fields) {
  std::string name(fields.data(), kBaseLength);
  name.erase(name.find_last_not_of(' ') + 1);
  std::string extension(fields.data() + kBaseLength, kExtensionLength);
  extension.erase(extension.find_last_not_of(' ') + 1);
  if (!extension.empty()) name += "." + extension;
  return name;
}

std::string HostNameOf(std::string_view dos_name) { return host::Cp866ToUtf8(dos_name); }

std::optional<std::string> DosNameOfHost(std::string_view host_name) {
  // A character without a place in code page 866 becomes '?', which no name may hold.
  std::string bytes = host::Utf8ToCp866(host_name, '?');
  std::optional<std::string> name = CanonicalName(bytes);
  if (!name || name->size() != bytes.size()) return std::nullopt;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (host::AsciiUpper(bytes[i]) != (*name)[i]) return std::nullopt;
  }
  return name;
}

int SplitDosPath(const Kernel::State& state, std::string_view path, SplitPath& out) {
  out = SplitPath{};
  out.dir.drive = state.current_drive;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = host::AsciiUpper(path[0]);
    if (letter < 'A' || letter > 'Z') return kInvalidDrive;
    out.dir.drive = letter;
    out.drive_given = true;
    path.remove_prefix(2);
  }
  if (!state.options.drives.Mapped(out.dir.drive)) return kInvalidDrive;
  out.empty_rest = path.empty();
  if (!path.empty() && IsSeparator(path.front())) {
    path.remove_prefix(1);
  } else {
    out.dir.names = state.current_dirs[DriveIndex(out.dir.drive)];
  }
  while (true) {
    size_t end = 0;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end == path.size()) {
      out.last = std::string(path);
      return kOk;
    }
    if (end == 0 || !ApplyComponent(path.substr(0, end), out.dir.names)) return kPathNotFound;
    path.remove_prefix(end + 1);
  }
}

int ParseDirPath(const Kernel::State& state, std::string_view path, DosDir& out,
                 bool* drive_given) {
  SplitPath split;
  int error = SplitDosPath(state, path, split);
  if (drive_given) *drive_given = split.drive_given;
  out.drive = split.dir.drive;
  if (error != kOk) return error;
  out.names = std::move(split.dir.names);
  // A trailing separator ("C:\1\") names the directory before it.
  if (!split.last.empty() && !ApplyComponent(split.last, out.names)) return kPathNotFound;
  return kOk;
}

bool PrepareDrive(Kernel::State& state, char drive) {
  int index = DriveIndex(drive);
  if (!state.prepared[index]) state.prepared[index] = state.options.drives.Prepare(drive);
  return state.prepared[index];
}

host::Resolution ResolveOnHost(Kernel::State& state, const DosDir& dir, const std::string* name) {
  if (!PrepareDrive(state, dir.drive)) return host::Resolution{};
  std::vector<std::string> components;
  components.reserve(dir.names.size() + 1);
  for (const std::string& part : dir.names) components.push_back(HostNameOf(part));
  if (name) components.push_back(HostNameOf(*name));
  return host::ResolveIgnoringCase(state.options.drives.Folder(dir.drive), components,
                                   &state.folders);
}

std::string ExactHostPath(const Kernel::State& state, const DosDir& dir, const std::string& name) {
  std::string path = state.options.drives.Folder(dir.drive);
  for (const std::string& part : dir.names) path += "/" + HostNameOf(part);
  return path + "/" + HostNameOf(name);
}

std::string DosDirText(const DosDir& dir) {
  std::string text{dir.drive, ':', '\\'};
  for (size_t i = 0; i < dir.names.size(); ++i) {
    if (i > 0) text += '\\';
    text += dir.names[i];
  }
  return text;
}

}  // namespace dos
