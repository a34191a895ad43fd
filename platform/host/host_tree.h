// SPDX-License-Identifier: MIT
// Folders and files of the host as a tool that tidies them sees them: what a folder holds, what a
// file is (size, the space it takes, when it was last written), removing one, and the free space
// of the file system a folder is on.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct TreeEntry {
  std::string name;
  bool is_folder = false;        // a folder, or a link to one
  bool is_regular_file = false;  // a plain file, not through a link
};

// The entries of `folder` but "." and "..", in no particular order. Nothing when the folder
// cannot be read; `error` then holds the system's reason and `missing` whether it does not exist.
std::optional<std::vector<TreeEntry>> ListFolder(const std::string& folder, std::string& error,
                                                 bool* missing = nullptr);

struct FileFacts {
  uint64_t size_bytes = 0;
  uint64_t allocated_bytes = 0;  // what removing it gives back to its file system
  std::time_t modified = 0;
};
std::optional<FileFacts> FactsOf(const std::string& path);

// False with the system's reason in `error` when the file stays.
bool RemoveFile(const std::string& path, std::string& error);

struct FreeSpace {
  uint64_t file_system = 0;      // the same for folders on the same file system
  uint64_t available_bytes = 0;  // what an unprivileged writer may still fill
};
std::optional<FreeSpace> FreeSpaceOf(const std::string& folder, std::string& error);

}  // namespace host
