// SPDX-License-Identifier: MIT
#include "platform/host/host_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <memory>

namespace host {
namespace {

// A listing is trusted once the folder's time is older than the file system's time step, so a
// change in the same step as the listing cannot hide. Linux keeps folder times to the kernel
// tick (a few milliseconds); FAT and exFAT keep two seconds.
constexpr int64_t kTrustAfterNs = 20'000'000;
constexpr int64_t kTrustAfterOnFatNs = 3'000'000'000;
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;

int64_t TrustAfterNs(const std::string& folder) {
  struct statfs fs {};
  if (statfs(folder.c_str(), &fs) != 0) return kTrustAfterOnFatNs;
  return fs.f_type == kMsdosMagic || fs.f_type == kExfatMagic ? kTrustAfterOnFatNs : kTrustAfterNs;
}
// Folders remembered at most; past that the cache starts afresh.
constexpr size_t kMaxFolders = 64;

char AsciiLower(char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch + ('a' - 'A')) : ch; }

std::string Lowered(std::string_view text) {
  std::string lower(text);
  for (char& ch : lower) ch = AsciiLower(ch);
  return lower;
}

std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

int64_t Nanoseconds(const timespec& time) {
  return int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Every name of `folder` by its lower-case form; of names that differ only in case, the first
// in byte order, so the answer does not depend on the order the file system lists them in.
bool ListFolder(const std::string& folder, std::unordered_map<std::string, std::string>& names) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return false;
  names.clear();
  while (dirent* entry = readdir(dir.get())) {
    std::string_view name = entry->d_name;
    auto [it, added] = names.try_emplace(Lowered(name), name);
    if (!added && name < it->second) it->second = std::string(name);
  }
  return true;
}

FolderCache::Lookup UncachedVariant(const std::string& folder, std::string_view name,
                                    std::string& found) {
  std::unordered_map<std::string, std::string> names;
  if (!ListFolder(folder, names)) return FolderCache::Lookup::kFolderMissing;
  auto it = names.find(Lowered(name));
  if (it == names.end()) return FolderCache::Lookup::kNoMatch;
  found = it->second;
  return FolderCache::Lookup::kFound;
}

FolderCache::Lookup Variant(FolderCache* cache, const std::string& folder, std::string_view name,
                            std::string& found) {
  return cache ? cache->FindEntry(folder, name, found) : UncachedVariant(folder, name, found);
}

}  // namespace

FolderCache::Listing* FolderCache::Current(const std::string& folder) {
  timespec now_monotonic{};
  clock_gettime(CLOCK_MONOTONIC, &now_monotonic);
  int64_t now_ns = Nanoseconds(now_monotonic);
  auto it = listings_.find(folder);
  if (it != listings_.end() && it->second.trusted &&
      now_ns - it->second.checked_ns < recheck_after_ns_) {
    return &it->second;
  }
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    listings_.erase(folder);
    return nullptr;
  }
  bool fresh = it != listings_.end() && it->second.trusted && it->second.device == st.st_dev &&
               it->second.inode == st.st_ino &&
               Nanoseconds(it->second.modified) == Nanoseconds(st.st_mtim);
  if (!fresh) {
    if (it == listings_.end()) {
      if (listings_.size() >= kMaxFolders) listings_.clear();
      it = listings_.emplace(folder, Listing{}).first;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    Listing& listing = it->second;
    if (!ListFolder(folder, listing.by_lower_name)) {
      listings_.erase(it);
      return nullptr;
    }
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.modified = st.st_mtim;
    listing.trusted = Nanoseconds(now) - Nanoseconds(st.st_mtim) > TrustAfterNs(folder);
  }
  it->second.checked_ns = now_ns;
  return &it->second;
}

FolderCache::Lookup FolderCache::FindEntry(const std::string& folder, std::string_view name,
                                           std::string& found) {
  Listing* listing = Current(folder);
  if (!listing) return Lookup::kFolderMissing;
  auto match = listing->by_lower_name.find(Lowered(name));
  if (match == listing->by_lower_name.end()) return Lookup::kNoMatch;
  found = match->second;
  return Lookup::kFound;
}

std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, std::string_view name) {
  struct stat st;
  if (lstat(Join(folder, name).c_str(), &st) == 0) return std::string(name);
  std::string found;
  if (UncachedVariant(folder, name, found) != FolderCache::Lookup::kFound) return std::nullopt;
  return found;
}

Resolution ResolveIgnoringCase(const std::string& root, const std::vector<std::string>& components,
                               FolderCache* cache) {
  Resolution result;
  struct stat st;
  if (components.empty()) {
    result.host_path = root;
    result.parent_exists = true;
    result.exists = stat(root.c_str(), &st) == 0;
    result.is_directory = result.exists && S_ISDIR(st.st_mode);
    return result;
  }
  std::string current = root;
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string& name = components[i];
    bool last = i + 1 == components.size();
    std::string path = Join(current, name);
    bool found = stat(path.c_str(), &st) == 0;
    // Only the first folder can be missing here: the ones below it were just found.
    bool folder_exists = found || i > 0;
    if (!found) {
      std::string variant;
      FolderCache::Lookup lookup = Variant(cache, current, name, variant);
      folder_exists = lookup != FolderCache::Lookup::kFolderMissing;
      if (lookup == FolderCache::Lookup::kFound) {
        path = Join(current, variant);
        found = stat(path.c_str(), &st) == 0;
      }
    }
    if (last) {
      result.host_path = path;
      result.parent_exists = folder_exists;
      result.exists = found;
      result.is_directory = found && S_ISDIR(st.st_mode);
      return result;
    }
    if (!found || !S_ISDIR(st.st_mode)) {
      for (size_t j = i + 1; j < components.size(); ++j) path = Join(path, components[j]);
      result.host_path = path;
      return result;
    }
    current = path;
  }
  return result;
}

}  // namespace host
