// SPDX-License-Identifier: MIT
// What a search keeps between FindFirst and FindClose: the directory's names as they were when
// the search began, in the order the search hands them out.
#pragma once

#include <dirent.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/dos_attributes.h"
#include "platform/winfs/private/wildcard.h"

namespace winfs {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

struct FindState {
  explicit FindState(std::string_view pattern_text) : pattern(pattern_text) {}
  std::string host_folder;  // the searched directory on the host
  std::string host_parent;  // its parent, for ".."
  // Kept open for the whole search so that each entry is looked up in the folder itself;
  // nothing when the search looked up one name without listing the folder.
  std::unique_ptr<DIR, DirCloser> folder;
  std::vector<std::string> names;
  size_t next = 0;
  // What the entries from names[facts_from] on say, asked of the host together as the search
  // reaches them; nothing for the names the pattern does not match, or gone by then.
  size_t facts_from = 0;
  std::vector<std::optional<host::DosEntryInfo>> facts;
  WindowsPattern pattern;
  int exclude_attr = 0;
};

}  // namespace winfs
