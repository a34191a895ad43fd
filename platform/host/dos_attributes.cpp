// SPDX-License-Identifier: MIT
#include "platform/host/dos_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace host {
namespace {

constexpr const char* kDosAttribName = "user.DOSATTRIB";
// Of the stored attribute, these are taken from it; read-only and directory come from the
// file's mode and type, which other programs on the host keep up to date.
constexpr uint8_t kStoredBits = kDosHidden | kDosSystem | kDosArchive;
// Newer Samba versions follow the "0xNN" text with a NUL and a binary record of some hundred
// bytes; a buffer too small for it would make the read fail and the attributes look unset.
constexpr size_t kDosAttribBytes = 256;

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

bool NameStartsWithDot(std::string_view name) {
  return name.size() > 1 && name[0] == '.' && name != "..";
}

bool StartsWithDot(const std::string& host_path) {
  size_t slash = host_path.find_last_of('/');
  return NameStartsWithDot(
      std::string_view(host_path).substr(slash == std::string::npos ? 0 : slash + 1));
}

// `length` is what getxattr(2) returned for the stored attribute in `value`.
DosEntryInfo InfoOf(const struct stat& st, bool dotted, const char* value, ssize_t length) {
  uint8_t attributes = 0;
  bool directory = S_ISDIR(st.st_mode);
  if (directory) attributes |= kDosDirectory;
  if (!(st.st_mode & S_IWUSR)) attributes |= kDosReadOnly;
  if (dotted) attributes |= kDosHidden;
  if (length > 0) {
    if (std::optional<uint8_t> stored = ParseDosAttrib(value, length)) {
      attributes |= *stored & kStoredBits;
    }
  }
  return DosEntryInfo{attributes, directory ? 0 : uint64_t(st.st_size), st.st_mtime};
}

// getxattrat(2), Linux 6.13 on, has one number on every architecture and no wrapper in the
// C library yet; its arguments travel in this record (struct xattr_args).
#if defined(SYS_getxattrat)
constexpr long kGetXattrAt = SYS_getxattrat;
#elif defined(__linux__)
constexpr long kGetXattrAt = 464;
#else
constexpr long kGetXattrAt = -1;
#endif
struct XattrArgs {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};

ssize_t GetXattrAt(int folder_fd, const char* name, char* value, size_t size) {
  if (kGetXattrAt < 0) {
    errno = ENOSYS;
    return -1;
  }
  XattrArgs args{uint64_t(uintptr_t(value)), uint32_t(size), 0};
  return syscall(kGetXattrAt, folder_fd, name, 0, kDosAttribName, &args, sizeof args);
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
  char value[kDosAttribBytes];
  ssize_t length = getxattr(host_path.c_str(), kDosAttribName, value, sizeof value);
  return InfoOf(st, StartsWithDot(host_path), value, length);
}

// Every name of a path costs the kernel a lookup, and a folder of recordings lies several levels
// below the root: looking each entry up from the open folder saves the kernel two walks to the
// same folder per entry. Kernels before getxattrat, and sandboxes that refuse it, are asked for
// the attribute by path.
std::optional<DosEntryInfo> DosEntryInfoAt(int folder_fd, const std::string& host_folder,
                                           const char* name) {
  struct stat st;
  if (fstatat(folder_fd, name, &st, 0) != 0) return std::nullopt;
  char value[kDosAttribBytes];
  ssize_t length = GetXattrAt(folder_fd, name, value, sizeof value);
  if (length < 0 && (errno == ENOSYS || errno == EPERM)) {
    std::string host_path = host_folder;
    if (host_path.empty() || host_path.back() != '/') host_path += '/';
    host_path += name;
    length = getxattr(host_path.c_str(), kDosAttribName, value, sizeof value);
  }
  return InfoOf(st, NameStartsWithDot(name), value, length);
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

bool StoredReadOnly(const std::string& host_path) {
  char value[kDosAttribBytes];
  ssize_t length = lgetxattr(host_path.c_str(), kDosAttribName, value, sizeof value);
  std::optional<uint8_t> stored = ParseDosAttrib(value, length);
  return stored && (*stored & kDosReadOnly);
}

}  // namespace host
