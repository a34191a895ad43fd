// SPDX-License-Identifier: MIT
// What the kernel keeps between services, shared by the service files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/kernel.h"
#include "platform/host/dos_datetime.h"
#include "platform/host/host_path.h"

namespace dos {

// Handles 0..4 are the standard devices every process inherits (CON in, out, error, AUX, PRN);
// the default FILES= of the period left 15 for the program's own files.
inline constexpr int kStandardHandles = 5;
inline constexpr int kMaxOpenFiles = 15;
inline constexpr int kHandleCount = kStandardHandles + kMaxOpenFiles;

struct OpenFile {
  int fd = -1;
  char drive = 0;
  std::string host_path;
  std::string dos_path;
};

// The host call behind the last file service that failed, for the run-time error it leads to.
struct HostFault {
  int dos_error = 0;  // what the service returned; 0 once a file service succeeds
  std::string host_path;
  int host_errno = 0;
};

struct FoundEntry {
  char name[13] = {};
  uint8_t attr = 0;
  uint32_t time = 0;
  uint32_t size = 0;
};

// The entries a FindFirst matched, handed out one by one by FindNext.
struct Search {
  uint32_t serial = 0;
  std::vector<FoundEntry> entries;
  size_t next = 0;
  uint64_t last_used = 0;
};

// The last search for one exact name and its answer (kOk with the entry, or kNoMoreFiles), given
// again to the same pattern and attributes while nothing that could change it has happened: the
// recorder looks for its marker on every pass of its main loop. The kernel forgets it on every
// change it makes itself; the folder cache's mark tells of changes made by others.
struct RememberedSearch {
  bool valid = false;
  std::string pattern;
  uint8_t attr = 0;
  char drive = 0;
  int result = kOk;
  FoundEntry entry;
  std::string host_path;  // of the entry found; "" when none was
  host::FolderCache::Mark mark;
};

struct Kernel::State {
  explicit State(pc::Machine& machine, KernelOptions options);

  pc::Machine& machine;
  KernelOptions options;
  char current_drive;
  std::array<std::vector<std::string>, 26> current_dirs;  // DOS names from the root
  std::array<bool, 26> prepared{};
  // The recorder runs for years beside a drive that fills: of a big folder only what it asks.
  host::FolderCache folders{host::FolderCache::kRecheckAfterNs,
                            host::FolderCache::ChangeCheck::kEvents,
                            host::FolderCache::Held::kNamesAsked};
  host::LocalZone zone;  // for the times of directory entries
  std::array<OpenFile, kHandleCount> handles;
  std::unordered_map<const SearchRec*, Search> searches;
  uint32_t next_search_serial = 1;
  uint64_t search_uses = 0;
  RememberedSearch remembered;
  bool remember_searches = true;
  std::vector<std::unique_ptr<uint8_t[]>> memory;
  uint32_t free_memory_bytes;
  ExitProc exit_proc = nullptr;
  HostFault fault;
};

// What a service that changes entries, folders or where relative names lead calls first.
inline void ForgetRememberedSearch(Kernel::State& state) { state.remembered.valid = false; }

// Every service is an interrupt point first: the clock moves on by what the service costs and
// due interrupts run before DOS looks at its own state.
Kernel::State& EnterDos(int64_t cost_ns);

// The emulated clock as local civil time, whole seconds.
int64_t LocalSecondsNow(const pc::Machine& machine);
// Sets a host file's modification time to the emulated clock, in FAT's two-second steps: what DOS
// writes into a directory entry when it makes the entry and when it closes the file.
void StampFile(Kernel::State& state, int fd);
void StampPath(Kernel::State& state, const std::string& host_path);

// Closes a file the program opened, writing its directory entry; the handle becomes free.
int CloseOpenFile(Kernel::State& state, OpenFile& file);

// Keeps what a failed host call was about (`dos_error` kOk forgets the last fault) for RunError.
void NoteFault(Kernel::State& state, int dos_error, const std::string& host_path, int host_errno);

}  // namespace dos
