// SPDX-License-Identifier: MIT
// Directory search with a disk transfer area (INT 21h 4Eh/4Fh). DOS keeps the state of a search
// in the DTA's reserved bytes; here those bytes carry a serial number, and the entries the first
// call matched wait in the kernel, one snapshot per search record, until they are handed out.
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <tuple>

#include "platform/dos/dos.h"
#include "platform/dos/private/dos_path.h"
#include "platform/dos/private/kernel_state.h"
#include "platform/host/dos_attributes.h"
#include "platform/pc/cost_model.h"

namespace dos {
namespace {

// A program that starts searches from ever new records and never finishes them cannot make
// the kernel grow past this many snapshots; the one used longest ago goes first.
constexpr size_t kMaxSearches = 32;

// Normal files, read-only or archived or not, always match; these only when asked for.
constexpr uint8_t kSelectiveBits = kAttrHidden | kAttrSystem | kAttrDirectory;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

bool Selected(uint8_t entry_attr, uint8_t search_attr) {
  return (entry_attr & kSelectiveBits & ~search_attr) == 0;
}

std::optional<FoundEntry> EntryOf(const std::optional<host::DosEntryInfo>& info,
                                  std::string_view dos_name) {
  if (!info) return std::nullopt;
  FoundEntry entry;
  std::memcpy(entry.name, dos_name.data(), std::min(dos_name.size(), sizeof entry.name - 1));
  entry.attr = info->attributes;
  entry.time = host::PackDosDateTime(host::LocalFromHostTime(info->modified));
  entry.size = uint32_t(std::min<uint64_t>(info->size_bytes, std::numeric_limits<uint32_t>::max()));
  return entry;
}

std::optional<FoundEntry> EntryOf(const std::string& host_path, std::string_view dos_name) {
  return EntryOf(host::DosEntryInfoOf(host_path), dos_name);
}

// A name without wildcards is looked up in the kernel's listing of its folder, as the
// recorder's marker test does on every pass of its main loop: the listing and the entry found
// are kept, and follow what the kernel itself changes and what the host tells of changes made
// by others, so a pass asks the host for neither the folder nor the file. `folder` and
// `host_name` say where the answer came from.
int FindExact(Kernel::State& state, const DosDir& dir, const NameFields& fields, uint8_t attr,
              std::vector<FoundEntry>& found, std::string& folder, std::string& host_name) {
  std::string name = NameFromFields(fields);
  if (!PrepareDrive(state, dir.drive)) return kPathNotFound;
  folder = state.options.drives.Folder(dir.drive);
  if (!dir.names.empty()) {
    host::Resolution at = ResolveOnHost(state, dir, nullptr);
    if (!at.exists || !at.is_directory) return kPathNotFound;
    folder = at.host_path;
  }
  switch (state.folders.FindEntry(folder, HostNameOf(name), host_name)) {
    case host::FolderCache::Lookup::kFolderMissing:
      return kPathNotFound;
    case host::FolderCache::Lookup::kNoMatch:
      host_name.clear();
      return kOk;
    case host::FolderCache::Lookup::kFound:
      break;
  }
  std::optional<FoundEntry> entry = EntryOf(state.folders.EntryInfo(folder, host_name), name);
  if (entry && Selected(entry->attr, attr)) found.push_back(*entry);
  return kOk;
}

// Keeps the answer of an exact search where the folder cache will tell of every change to it:
// the folder's changes notified, the entry found kept under a watch of its own.
void Remember(Kernel::State& state, std::string_view pattern, uint8_t attr, char drive,
              const std::vector<FoundEntry>& entries, const std::string& folder,
              const std::string& host_name, const host::FolderCache::Mark& mark) {
  RememberedSearch& memory = state.remembered;
  memory.valid = state.remember_searches &&
                 state.folders.Follows(folder, host_name.empty() ? nullptr : &host_name);
  if (!memory.valid) return;
  memory.pattern = pattern;
  memory.attr = attr;
  memory.drive = drive;
  memory.result = entries.empty() ? kNoMoreFiles : kOk;
  memory.entry = entries.empty() ? FoundEntry{} : entries.front();
  memory.host_path.clear();
  if (!host_name.empty()) memory.host_path = folder + "/" + host_name;
  memory.mark = mark;
}

const RememberedSearch* Recall(Kernel::State& state, std::string_view pattern, uint8_t attr) {
  const RememberedSearch& memory = state.remembered;
  if (!memory.valid || memory.attr != attr || memory.pattern != pattern) return nullptr;
  if (!state.folders.Holds(memory.mark)) {
    state.remembered.valid = false;
    return nullptr;
  }
  return &memory;
}

// Every host entry with a DOS name that the pattern and the attributes select, "." and ".."
// first in a subdirectory, then by name. Of host names that differ only in case, the one the
// case-insensitive lookup would open stands for them.
std::vector<FoundEntry> FindAll(const DosDir& dir, const std::string& host_dir,
                                const NameFields& pattern, uint8_t attr) {
  std::vector<FoundEntry> found;
  if (!dir.names.empty() && (attr & kAttrDirectory)) {
    for (std::string_view dots : {".", ".."}) {
      if (!FieldsMatch(pattern, FieldsOf(dots))) continue;
      std::optional<FoundEntry> entry = EntryOf(dots == "." ? host_dir : host_dir + "/..", dots);
      if (entry) found.push_back(*entry);
    }
  }
  std::vector<std::pair<std::string, std::string>> names;  // DOS name, host name
  std::unique_ptr<DIR, DirCloser> listing(opendir(host_dir.c_str()));
  if (!listing) return found;
  while (dirent* item = readdir(listing.get())) {
    std::optional<std::string> name = DosNameOfHost(item->d_name);
    if (name && FieldsMatch(pattern, FieldsOf(*name))) names.emplace_back(*name, item->d_name);
  }
  listing.reset();
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    return std::tuple(a.first, a.second != a.first, a.second) <
           std::tuple(b.first, b.second != b.first, b.second);
  });
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0 && names[i].first == names[i - 1].first) continue;
    std::optional<FoundEntry> entry = EntryOf(host_dir + "/" + names[i].second, names[i].first);
    if (entry && Selected(entry->attr, attr)) found.push_back(*entry);
  }
  return found;
}

void Fill(SearchRec& rec, const FoundEntry& entry, char drive, uint32_t serial) {
  std::memset(rec.reserved, 0, sizeof rec.reserved);
  rec.reserved[0] = uint8_t(drive);
  std::memcpy(rec.reserved + 1, &serial, sizeof serial);
  rec.attr = entry.attr;
  rec.time = entry.time;
  rec.size = entry.size;
  std::memcpy(rec.name, entry.name, sizeof rec.name);
}

void Keep(Kernel::State& state, const SearchRec& rec, Search search) {
  if (state.searches.size() >= kMaxSearches && !state.searches.count(&rec)) {
    auto oldest = std::min_element(
        state.searches.begin(), state.searches.end(),
        [](const auto& a, const auto& b) { return a.second.last_used < b.second.last_used; });
    state.searches.erase(oldest);
  }
  state.searches[&rec] = std::move(search);
}

// The search a record carries: the one started from it, or, for a record copied elsewhere,
// the one its serial number names.
Search* SearchOf(Kernel::State& state, const SearchRec& rec, const SearchRec** key) {
  uint32_t serial;
  std::memcpy(&serial, rec.reserved + 1, sizeof serial);
  if (serial == 0) return nullptr;
  auto it = state.searches.find(&rec);
  if (it == state.searches.end() || it->second.serial != serial) {
    it = std::find_if(state.searches.begin(), state.searches.end(),
                      [serial](const auto& item) { return item.second.serial == serial; });
  }
  if (it == state.searches.end()) return nullptr;
  *key = it->first;
  return &it->second;
}

}  // namespace

namespace {

uint32_t NextSerial(Kernel::State& state) {
  uint32_t serial = state.next_search_serial++;
  if (state.next_search_serial == 0) state.next_search_serial = 1;
  return serial;
}

// The end of every search that found something: the record filled and numbered.
int Found(Kernel::State& state, SearchRec& rec, std::vector<FoundEntry> entries, char drive) {
  uint32_t serial = NextSerial(state);
  Fill(rec, entries.front(), drive, serial);
  if (entries.size() > 1) {
    Keep(state, rec, Search{serial, std::move(entries), 1, ++state.search_uses});
  }
  return kOk;
}

}  // namespace

int FindFirst(std::string_view pattern, uint8_t attr, SearchRec& rec) {
  Kernel::State& state = EnterDos(pc::cost::kDosFindNs);
  if (state.options.search_observer) state.options.search_observer(pattern);
  state.searches.erase(&rec);
  std::memset(rec.reserved, 0, sizeof rec.reserved);
  if (const RememberedSearch* memory = Recall(state, pattern, attr)) {
    if (memory->result != kOk) return memory->result;
    Fill(rec, memory->entry, memory->drive, NextSerial(state));
    return kOk;
  }
  SplitPath split;
  if (SplitDosPath(state, pattern, split) != kOk || split.last.empty()) return kPathNotFound;
  std::optional<NameFields> fields = PatternFields(split.last);
  bool dots = split.last == "." || split.last == "..";
  std::vector<FoundEntry> entries;
  if (fields && attr != kAttrVolumeId && !dots && !HasWildcards(*fields)) {
    host::FolderCache::Mark mark = state.folders.MarkNow();
    std::string folder, host_name;
    int error = FindExact(state, split.dir, *fields, attr, entries, folder, host_name);
    if (error != kOk) return error;
    Remember(state, pattern, attr, split.dir.drive, entries, folder, host_name, mark);
  } else {
    host::Resolution dir = ResolveOnHost(state, split.dir);
    if (!dir.exists || !dir.is_directory) return kPathNotFound;
    if (!fields) return kFileNotFound;
    // Only the volume label answers a search for exactly that attribute; our drives have none.
    if (attr == kAttrVolumeId) return kNoMoreFiles;
    entries = FindAll(split.dir, dir.host_path, *fields, attr);
  }
  if (entries.empty()) return kNoMoreFiles;
  return Found(state, rec, std::move(entries), split.dir.drive);
}

int FindNext(SearchRec& rec) {
  Kernel::State& state = EnterDos(pc::cost::kDosFindNs);
  const SearchRec* key = nullptr;
  Search* search = SearchOf(state, rec, &key);
  if (!search) return kNoMoreFiles;
  Fill(rec, search->entries[search->next++], char(rec.reserved[0]), search->serial);
  search->last_used = ++state.search_uses;
  if (search->next == search->entries.size()) state.searches.erase(key);
  return kOk;
}

}  // namespace dos
