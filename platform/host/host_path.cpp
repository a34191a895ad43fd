// SPDX-License-Identifier: MIT
#include "platform/host/host_path.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/host/ascii.h"
#include "platform/host/private/change_signal.h"

namespace host {
namespace {

// A listing is trusted once the folder's time is older than the file system's time step, so a
// change in the same step as the listing cannot hide. Linux keeps folder times to the kernel
// tick (a few milliseconds); FAT and exFAT keep two seconds.
constexpr int64_t kTrustAfterNs = 20'000'000;
constexpr int64_t kTrustAfterOnFatNs = 3'000'000'000;
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;

// File systems served from another machine: what is changed there sends no notification here.
constexpr long kRemoteFileSystems[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE (sshfs and the like)
    0x01021997,  // 9P
    0x00C36400,  // Ceph
    0x47504653,  // GPFS
    0x5346414F,  // AFS
};

struct FolderKind {
  int64_t trust_after_ns = kTrustAfterOnFatNs;
  bool notifies = false;  // every change to it, from anywhere, sends a notification here
};

FolderKind KindOf(const std::string& folder) {
  struct statfs fs {};
  if (statfs(folder.c_str(), &fs) != 0) return {};
  long type = long(fs.f_type);
  bool fat = type == kMsdosMagic || type == kExfatMagic;
  bool remote = std::find(std::begin(kRemoteFileSystems), std::end(kRemoteFileSystems), type) !=
                std::end(kRemoteFileSystems);
  return {fat ? kTrustAfterOnFatNs : kTrustAfterNs, !remote};
}

// What changes the names of a folder, and what ends the watch itself. Writes and attributes
// are not asked of the folder, where every block written to any of its files would send one.
constexpr uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// What changes a kept entry's size, times, attributes or links; once, as the first change
// drops what was kept of it.
constexpr uint32_t kEntryEvents = IN_MODIFY | IN_ATTRIB | IN_ONESHOT | IN_DONT_FOLLOW;
constexpr uint32_t kWatchEnds = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// Folders remembered at most; past that the cache starts afresh. A program writes to a few.
constexpr size_t kMaxFolders = 64;
// What is kept of one folder at most where the names held are bounded, so that the cache does not
// grow with the files on the drive: the names of a folder of up to so many; of a bigger one only
// the names asked (each read from the folder when first asked), the first so many; and (always)
// the entries of so many files.
constexpr size_t kMaxNamesHeld = 512;
constexpr size_t kMaxNamesAsked = 256;
constexpr size_t kMaxKeptEntries = 64;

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

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Nanoseconds(now);
}

// One spelling of each folder's path for the listings, as the owner's changes name it.
// `spare` holds it where it is not the path as given, which it mostly is: a lookup on every pass
// of a main loop then copies no path.
const std::string& WithoutTrailingSlash(const std::string& folder, std::string& spare) {
  if (folder.size() <= 1 || folder.back() != '/') return folder;
  size_t end = folder.find_last_not_of('/');
  spare = end == std::string::npos ? folder.substr(0, 1) : folder.substr(0, end + 1);
  return spare;
}

std::pair<std::string, std::string> SplitFolder(const std::string& host_path) {
  size_t slash = host_path.find_last_of('/');
  if (slash == std::string::npos) return {".", host_path};
  return {host_path.substr(0, slash == 0 ? 1 : slash), host_path.substr(slash + 1)};
}

// Of names that differ only in case the first in byte order stands for them all; true when
// `name` met such a name.
bool AddName(std::unordered_map<std::string, std::string>& names, std::string_view name) {
  auto [it, added] = names.try_emplace(Lowered(name), name);
  if (added) return false;
  bool other = it->second != name;
  if (name < it->second) it->second = std::string(name);
  return other;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

enum class Listed { kMissing, kWhole, kTooMany };

// Every name of `folder` by its lower-case form; of names that differ only in case, the first
// in byte order, so the answer does not depend on the order the file system lists them in. A
// folder of more than `max_names` names leaves `names` empty.
Listed ListFolder(const std::string& folder, std::unordered_map<std::string, std::string>& names,
                  bool* case_variants = nullptr, size_t max_names = SIZE_MAX) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return Listed::kMissing;
  names.clear();
  bool variants = false;
  while (dirent* entry = readdir(dir.get())) {
    variants |= AddName(names, entry->d_name);
    if (names.size() > max_names) {
      names.clear();
      if (case_variants) *case_variants = false;
      return Listed::kTooMany;
    }
  }
  if (case_variants) *case_variants = variants;
  return Listed::kWhole;
}

// The real name of the entry of `folder` that equals `name` ignoring case, the first in byte
// order; "" for none. Read without keeping the folder's names: a name with no small letter that
// exists as spelt is that first one already, since capitals come before small letters.
std::string FirstVariantOnDisk(const std::string& folder, std::string_view name, int& reads) {
  struct stat st;
  bool capitals =
      std::none_of(name.begin(), name.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
  if (capitals && lstat(Join(folder, name).c_str(), &st) == 0) return std::string(name);
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return "";
  ++reads;
  const std::string lower = Lowered(name);
  std::string first;
  while (dirent* entry = readdir(dir.get())) {
    std::string_view candidate = entry->d_name;
    if (candidate.size() != lower.size() || Lowered(candidate) != lower) continue;
    if (first.empty() || candidate < first) first = std::string(candidate);
  }
  return first;
}

FolderCache::Lookup UncachedVariant(const std::string& folder, std::string_view name,
                                    std::string& found) {
  std::unordered_map<std::string, std::string> names;
  if (ListFolder(folder, names) == Listed::kMissing) return FolderCache::Lookup::kFolderMissing;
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

FolderCache::FolderCache(int64_t recheck_after_ns, ChangeCheck check, Held held)
    : recheck_after_ns_(recheck_after_ns),
      most_names_held_(held == Held::kNamesAsked ? kMaxNamesHeld : SIZE_MAX) {
  // Without an instance (the host's limit on them reached) the folders' times are the check.
  if (check == ChangeCheck::kEvents) events_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (events_fd_ >= 0) signal_ = ChangeSignal::Open(events_fd_);
}

FolderCache::~FolderCache() {
  signal_.reset();
  if (events_fd_ >= 0) close(events_fd_);
}

void FolderCache::Watch(const std::string& folder, Listing& listing) {
  if (events_fd_ < 0) return;
  // The same folder under another spelling of its path shares the watch of the first.
  int watch = inotify_add_watch(events_fd_, folder.c_str(), kWatchedEvents);
  if (watch == listing.watch) return;
  Unwatch(folder, listing);
  if (watch < 0) return;
  listing.watch = watch;
  folders_by_watch_[watch].push_back(folder);
}

void FolderCache::Unwatch(const std::string& folder, Listing& listing) {
  if (listing.watch < 0) return;
  auto users = folders_by_watch_.find(listing.watch);
  if (users != folders_by_watch_.end()) {
    std::erase(users->second, folder);
    if (users->second.empty()) {
      inotify_rm_watch(events_fd_, listing.watch);
      folders_by_watch_.erase(users);
    }
  }
  listing.watch = -1;
}

void FolderCache::Keep(const std::string& folder, Listing& listing, const std::string& name,
                       const DosEntryInfo& info, int watch) {
  listing.info_by_name.emplace(name, KeptEntry{info, watch});
  entries_by_watch_[watch].emplace_back(folder, name);
}

void FolderCache::ForgetEntry(const std::string& folder, Listing& listing,
                              const std::string& name) {
  auto kept = listing.info_by_name.find(name);
  if (kept == listing.info_by_name.end()) return;
  int watch = kept->second.watch;
  listing.info_by_name.erase(kept);
  auto users = entries_by_watch_.find(watch);
  if (users == entries_by_watch_.end()) return;
  std::erase(users->second, std::pair(folder, name));
  ReleaseEntryWatch(watch);
}

void FolderCache::ForgetEntries(const std::string& folder, Listing& listing) {
  while (!listing.info_by_name.empty()) {
    const std::string name = listing.info_by_name.begin()->first;
    ForgetEntry(folder, listing, name);
  }
}

// Ends an entry watch that no kept entry needs any more.
void FolderCache::ReleaseEntryWatch(int watch) {
  auto users = entries_by_watch_.find(watch);
  if (users != entries_by_watch_.end() && !users->second.empty()) return;
  if (users != entries_by_watch_.end()) entries_by_watch_.erase(users);
  inotify_rm_watch(events_fd_, watch);
}

void FolderCache::Drop(const std::string& folder) {
  auto it = listings_.find(folder);
  if (it == listings_.end()) return;
  ++changes_;
  ForgetEntries(folder, it->second);
  Unwatch(folder, it->second);
  listings_.erase(it);
}

void FolderCache::Forget() {
  while (!listings_.empty()) Drop(listings_.begin()->first);
}

// The queue holds what happened since the last look, in order; applying it after the listing
// gives each name its last state, whether the listing saw the change or not.
void FolderCache::ReadEvents() {
  if (events_fd_ < 0) return;
  if (signal_) {
    if (!signal_->Raised()) return;
    signal_->Take();
  }
  DrainEvents();
  // Without a poll armed no word would come: the queue is then read on every lookup.
  if (signal_ && !signal_->Arm()) signal_.reset();
}

void FolderCache::DrainEvents() {
  alignas(inotify_event) char buffer[16 * 1024];
  ++queue_reads_;
  for (;;) {
    ssize_t length = read(events_fd_, buffer, sizeof buffer);
    if (length <= 0) return;
    for (ssize_t at = 0; at < length;) {
      const auto& event = *reinterpret_cast<const inotify_event*>(buffer + at);
      ApplyEvent(event);
      at += ssize_t(sizeof(inotify_event) + event.len);
    }
  }
}

void FolderCache::ApplyEvent(const inotify_event& event) {
  ++changes_;
  if (event.mask & IN_Q_OVERFLOW) {
    for (auto& [folder, listing] : listings_) listing.stale = true;
    return;
  }
  if (ApplyEntryEvent(event)) return;
  auto users = folders_by_watch_.find(event.wd);
  if (users == folders_by_watch_.end()) return;
  const std::vector<std::string> folders = users->second;
  for (const std::string& folder : folders) {
    auto found = listings_.find(folder);
    if (found == listings_.end()) continue;
    Listing& listing = found->second;
    if (event.mask & kWatchEnds) {
      listing.stale = true;
      if (event.mask & IN_IGNORED) Unwatch(folder, listing);
      continue;
    }
    if (event.len == 0) continue;
    std::string name = event.name;
    ForgetEntry(folder, listing, name);
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) NameAdded(listing, name);
    if (event.mask & (IN_DELETE | IN_MOVED_FROM)) NameRemoved(listing, name);
  }
}

// A kept entry changed, or its watch ended: what was kept of it is read again when next asked.
bool FolderCache::ApplyEntryEvent(const inotify_event& event) {
  auto users = entries_by_watch_.find(event.wd);
  if (users == entries_by_watch_.end()) return false;
  // The watch was one-shot: the kernel has ended it already.
  const auto entries = std::move(users->second);
  entries_by_watch_.erase(users);
  for (const auto& [folder, name] : entries) {
    auto found = listings_.find(folder);
    if (found != listings_.end()) found->second.info_by_name.erase(name);
  }
  return true;
}

FolderCache::Listing* FolderCache::Known(const std::string& folder) {
  auto it = listings_.find(folder);
  return it == listings_.end() || it->second.stale ? nullptr : &it->second;
}

FolderCache::Listing* FolderCache::Relist(const std::string& folder, Listing* listing,
                                          const struct stat& st) {
  if (!listing) {
    if (listings_.size() >= kMaxFolders) Forget();
    listing = &listings_.emplace(folder, Listing{}).first->second;
  }
  FolderKind kind = KindOf(folder);
  // Watched before it is listed, so that nothing that happens while it is read goes unseen.
  if (kind.notifies) {
    Watch(folder, *listing);
  } else {
    Unwatch(folder, *listing);
  }
  ForgetEntries(folder, *listing);
  ++changes_;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  ++listings_read_;
  Listed listed =
      ListFolder(folder, listing->by_lower_name, &listing->case_variants, most_names_held_);
  if (listed == Listed::kMissing) {
    Drop(folder);
    return nullptr;
  }
  listing->partial = listed == Listed::kTooMany;
  listing->stale = false;
  listing->device = st.st_dev;
  listing->inode = st.st_ino;
  listing->modified = st.st_mtim;
  listing->trusted = Nanoseconds(now) - Nanoseconds(st.st_mtim) > kind.trust_after_ns;
  return listing;
}

FolderCache::Listing* FolderCache::Current(const std::string& folder_given) {
  std::string spare;
  const std::string& folder = WithoutTrailingSlash(folder_given, spare);
  ReadEvents();
  int64_t now_ns = MonotonicNs();
  auto it = listings_.find(folder);
  Listing* listing = it == listings_.end() ? nullptr : &it->second;
  bool usable = listing && !listing->stale && (listing->watch >= 0 || listing->trusted);
  if (usable && now_ns - listing->checked_ns < recheck_after_ns_) return listing;
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Drop(folder);
    return nullptr;
  }
  // A watched folder tells of its changes; its path is looked at again only in case another
  // folder has taken its place.
  bool fresh = usable && listing->device == st.st_dev && listing->inode == st.st_ino &&
               (listing->watch >= 0 || Nanoseconds(listing->modified) == Nanoseconds(st.st_mtim));
  if (!fresh) listing = Relist(folder, listing, st);
  if (listing) listing->checked_ns = now_ns;
  return listing;
}

FolderCache::Lookup FolderCache::FindEntry(const std::string& folder, std::string_view name,
                                           std::string& found) {
  Listing* listing = Current(folder);
  if (!listing) return Lookup::kFolderMissing;
  std::string lower = Lowered(name);
  auto match = listing->by_lower_name.find(lower);
  if (match == listing->by_lower_name.end()) {
    if (!listing->partial) return Lookup::kNoMatch;
    if (listing->by_lower_name.size() >= kMaxNamesAsked) listing->by_lower_name.clear();
    match = listing->by_lower_name
                .emplace(std::move(lower), FirstVariantOnDisk(folder, name, listings_read_))
                .first;
  }
  if (match->second.empty()) return Lookup::kNoMatch;
  found = match->second;
  return Lookup::kFound;
}

std::optional<DosEntryInfo> FolderCache::EntryInfo(const std::string& folder_given,
                                                   const std::string& name) {
  std::string spare;
  const std::string& folder = WithoutTrailingSlash(folder_given, spare);
  ReadEvents();
  std::string host_path = Join(folder, name);
  Listing* listing = Known(folder);
  if (!listing || listing->watch < 0) return DosEntryInfoOf(host_path);
  auto kept = listing->info_by_name.find(name);
  if (kept != listing->info_by_name.end()) return kept->second.info;
  // Only files are kept: a link's target may change where no watch of ours sees it, and a
  // folder's own watch, if it has one, must stay as it is.
  struct stat st;
  if (lstat(host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      listing->info_by_name.size() >= kMaxKeptEntries) {
    return DosEntryInfoOf(host_path);
  }
  // Watched before it is read, so that a change while it is read is not missed.
  int watch = inotify_add_watch(events_fd_, host_path.c_str(), kEntryEvents);
  std::optional<DosEntryInfo> info = DosEntryInfoOf(host_path);
  if (watch < 0) return info;
  if (info) {
    Keep(folder, *listing, name, *info, watch);
  } else {
    ReleaseEntryWatch(watch);
  }
  return info;
}

void FolderCache::Added(const std::string& host_path) {
  ++changes_;
  auto [folder, name] = SplitFolder(host_path);
  Listing* listing = Known(folder);
  if (!listing) return;
  if (listing->watch < 0) return Drop(folder);
  ForgetEntry(folder, *listing, name);
  NameAdded(*listing, name);
}

void FolderCache::Removed(const std::string& host_path) {
  ++changes_;
  auto [folder, name] = SplitFolder(host_path);
  Listing* listing = Known(folder);
  if (!listing) return;
  if (listing->watch < 0) return Drop(folder);
  ForgetEntry(folder, *listing, name);
  NameRemoved(*listing, name);
}

void FolderCache::NameAdded(Listing& listing, const std::string& name) {
  if (!listing.partial) {
    listing.case_variants |= AddName(listing.by_lower_name, name);
    return;
  }
  auto it = listing.by_lower_name.find(Lowered(name));
  if (it != listing.by_lower_name.end() && (it->second.empty() || name < it->second)) {
    it->second = name;
  }
}

void FolderCache::NameRemoved(Listing& listing, const std::string& name) {
  auto it = listing.by_lower_name.find(Lowered(name));
  if (it == listing.by_lower_name.end() || it->second != name) return;
  // A name asked of a folder too big to keep is read again when next asked; in a whole listing
  // another name of that spelling may stand behind the one gone.
  listing.by_lower_name.erase(it);
  listing.stale |= listing.case_variants;
}

void FolderCache::Changed(const std::string& host_path) {
  ++changes_;
  auto [folder, name] = SplitFolder(host_path);
  if (Listing* listing = Known(folder)) ForgetEntry(folder, *listing, name);
}

size_t FolderCache::NamesHeld() const {
  size_t held = 0;
  for (const auto& [folder, listing] : listings_) {
    held += listing.by_lower_name.size() + listing.info_by_name.size();
  }
  return held;
}

FolderCache::Mark FolderCache::MarkNow() {
  ReadEvents();
  return Mark{changes_, MonotonicNs()};
}

bool FolderCache::Holds(const Mark& mark) {
  ReadEvents();
  return mark.changes == changes_ && MonotonicNs() - mark.taken_ns < recheck_after_ns_;
}

bool FolderCache::Follows(const std::string& folder_given, const std::string* entry_name) {
  std::string spare;
  const std::string& folder = WithoutTrailingSlash(folder_given, spare);
  const Listing* listing = Known(folder);
  if (!listing || listing->watch < 0) return false;
  return !entry_name || listing->info_by_name.count(*entry_name) != 0;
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
