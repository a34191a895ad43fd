// SPDX-License-Identifier: MIT
#include "platform/host/host_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {
namespace {

// A link is followed to tell a folder, but a file counts only as itself: a link to a file is not
// the file to remove. An entry whose type the folder does not say is looked at.
void ClassifyEntry(int folder_fd, const dirent& entry, TreeEntry& out) {
  struct stat st {};
  if (entry.d_type == DT_REG) {
    out.is_regular_file = true;
  } else if (entry.d_type == DT_DIR) {
    out.is_folder = true;
  } else if (entry.d_type == DT_UNKNOWN || entry.d_type == DT_LNK) {
    if (fstatat(folder_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      out.is_regular_file = S_ISREG(st.st_mode);
    if (fstatat(folder_fd, entry.d_name, &st, 0) == 0) out.is_folder = S_ISDIR(st.st_mode);
  }
}

}  // namespace

std::optional<std::vector<TreeEntry>> ListFolder(const std::string& folder, std::string& error,
                                                 bool* missing) {
  DIR* dir = opendir(folder.c_str());
  if (missing) *missing = dir == nullptr && errno == ENOENT;
  if (!dir) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::vector<TreeEntry> entries;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") {
      TreeEntry& out = entries.emplace_back(TreeEntry{std::move(name)});
      ClassifyEntry(dirfd(dir), *entry, out);
    }
    errno = 0;
  }
  const int read_error = errno;
  closedir(dir);
  if (read_error != 0) {
    error = std::strerror(read_error);
    return std::nullopt;
  }
  return entries;
}

std::optional<FileFacts> FactsOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileFacts{uint64_t(st.st_size), uint64_t(st.st_blocks) * 512, st.st_mtime};
}

bool RemoveFile(const std::string& path, std::string& error) {
  if (unlink(path.c_str()) == 0) return true;
  error = std::strerror(errno);
  return false;
}

std::optional<FreeSpace> FreeSpaceOf(const std::string& folder, std::string& error) {
  struct statvfs vfs {};
  struct stat st {};
  if (statvfs(folder.c_str(), &vfs) != 0 || stat(folder.c_str(), &st) != 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  return FreeSpace{uint64_t(st.st_dev), uint64_t(vfs.f_bavail) * vfs.f_frsize};
}

}  // namespace host
