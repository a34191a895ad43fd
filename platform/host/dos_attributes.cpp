// SPDX-License-Identifier: MIT
#include "platform/host/dos_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>

namespace host {
namespace {

constexpr const char* kDosAttribName = "user.DOSATTRIB";
// Of the stored attribute, these are taken from it; read-only and directory come from the
// file's mode and type, which other programs on the host keep up to date.
constexpr uint8_t kStoredBits = kDosHidden | kDosSystem | kDosArchive;

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Samba writes "0xNN", in newer versions followed by a NUL and a binary record; the text in
// front is all we need.
std::optional<uint8_t> ParseDosAttrib(const char* value, ssize_t length) {
  if (length < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return std::nullopt;
  unsigned bits = 0;
  ssize_t i = 2;
  for (; i < length && HexDigit(value[i]) >= 0; ++i)
    bits = (bits << 4 | HexDigit(value[i])) & 0xFFFF;
  if (i == 2) return std::nullopt;
  return uint8_t(bits & 0xFF);
}

bool StartsWithDot(const std::string& host_path) {
  size_t slash = host_path.find_last_of('/');
  std::string_view name =
      std::string_view(host_path).substr(slash == std::string::npos ? 0 : slash + 1);
  return name.size() > 1 && name[0] == '.' && name != "..";
}

}  // namespace

std::optional<uint8_t> DosAttributesOf(const std::string& host_path) {
  std::optional<DosEntryInfo> info = DosEntryInfoOf(host_path);
  if (!info) return std::nullopt;
  return info->attributes;
}

std::optional<DosEntryInfo> DosEntryInfoOf(const std::string& host_path) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return std::nullopt;
  uint8_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kDosDirectory;
  if (!(st.st_mode & S_IWUSR)) attributes |= kDosReadOnly;
  if (StartsWithDot(host_path)) attributes |= kDosHidden;
  char value[64];
  ssize_t length = getxattr(host_path.c_str(), kDosAttribName, value, sizeof value);
  if (length > 0) {
    if (std::optional<uint8_t> stored = ParseDosAttrib(value, length)) {
      attributes |= *stored & kStoredBits;
    }
  }
  bool directory = S_ISDIR(st.st_mode);
  return DosEntryInfo{attributes, directory ? 0 : uint64_t(st.st_size), st.st_mtime};
}

bool StoreDosAttributes(const std::string& host_path, uint8_t attributes) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode_t wanted = (attributes & kDosReadOnly) ? mode & ~mode_t(S_IWUSR) : mode | S_IWUSR;
  if (wanted != mode) chmod(host_path.c_str(), wanted);
  uint8_t stored = attributes & (kStoredBits | kDosReadOnly);
  if (S_ISDIR(st.st_mode)) stored |= kDosDirectory;
  char value[8];
  int length = std::snprintf(value, sizeof value, "0x%x", stored);
  return setxattr(host_path.c_str(), kDosAttribName, value, size_t(length), 0) == 0;
}

}  // namespace host
