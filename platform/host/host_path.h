// SPDX-License-Identifier: MIT
// Looking up DOS and Windows names in host folders, where case matters: each existing component
// is matched ignoring case (an exact match wins), so C:\1\ABC.1 finds abc.1 or Abc.1.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace host {

// The real name of the entry of `folder` that equals `name` ignoring ASCII case, if any.
std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, std::string_view name);

struct Resolution {
  std::string host_path;       // the existing path, or the parent's plus the last name as given
  bool exists = false;         // the whole path exists
  bool parent_exists = false;  // every component but the last exists (as a directory)
  bool is_directory = false;
};

// Remembers the names in folders it has listed, so that a lookup that misses the exact name
// costs one look at the folder instead of a listing. A listing is trusted only while the
// folder's modification time is the one it had and lies well before the listing was taken:
// host file systems keep coarse times (FAT two seconds), and a change in the same step as the
// listing would otherwise go unseen.
class FolderCache {
 public:
  static constexpr int64_t kRecheckAfterNs = 10'000'000;
  explicit FolderCache(int64_t recheck_after_ns = kRecheckAfterNs)
      : recheck_after_ns_(recheck_after_ns) {}

  enum class Lookup { kFolderMissing, kNoMatch, kFound };
  // The entry of `folder` whose name equals `name` ignoring case (of several, the first in byte
  // order, which puts capitals first). A folder looked at within the last few milliseconds is
  // not looked at again, so a program that searches for one name on every pass of its main loop
  // costs the host next to nothing.
  Lookup FindEntry(const std::string& folder, std::string_view name, std::string& found);
  // The owner's own changes to the folders (a file created or erased, a folder made): what the
  // cache holds may be out of date.
  void Forget() { listings_.clear(); }

 private:
  struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    bool trusted = false;
    int64_t checked_ns = 0;  // monotonic host time of the last look at the folder
    std::unordered_map<std::string, std::string> by_lower_name;  // lower case -> real name
  };
  Listing* Current(const std::string& folder);
  int64_t recheck_after_ns_;
  std::unordered_map<std::string, Listing> listings_;
};

// Resolves `components` (no "." or ".." among them) below the host folder `root`.
Resolution ResolveIgnoringCase(const std::string& root, const std::vector<std::string>& components,
                               FolderCache* cache = nullptr);

}  // namespace host
