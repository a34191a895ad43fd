// SPDX-License-Identifier: MIT
// DOS for one emulated machine: its drives over host folders, current drive and directories, open
// files, directory searches, the program's memory, command line, environment and exit procedure.
// The services of dos.h act on the current kernel, which a KernelScope selects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/drive_map.h"
#include "platform/pc/machine.h"

namespace dos {

// What DOS tells an observer of the program (the event log, the alarms, the watchdog), under the
// entry's full DOS path ("C:\1\NAME.EXT"): a file made for writing, its close with the size it
// has then, an erase, a directory made, and a create or erase that failed. A failure carries the
// DOS error the program got and the host call's errno behind it, 0 where DOS refused on its own
// (a read-only entry, a directory in the way).
struct FileNotice {
  enum class Kind { kCreated, kClosed, kCreateFailed, kErased, kEraseFailed, kFolderMade };
  Kind kind = Kind::kCreated;
  std::string_view dos_path;
  uint64_t bytes = 0;
  int error = 0;
  int host_errno = 0;
};

// A run-time error as it is reported, with the host call behind it where one failed (an empty
// path and 0 where the error is the program's own, such as a range check).
struct RunErrorNotice {
  int number = 0;
  std::string_view host_path;
  int host_errno = 0;
};

struct KernelOptions {
  host::DriveMap drives;
  // Free space of a drive, counted down by every byte written; a drive not listed has what its
  // host folder's file system has.
  std::map<char, uint64_t> disk_free_bytes;
  std::function<const char*(const char*)> environment;  // nullptr for a variable not set
  std::vector<std::string> args;                        // ParamStr(1) ...
  std::function<void(std::string_view)> standard_output, standard_error;
  uint32_t free_memory_bytes = 560 * 1024;
  char current_drive = 'C';
  // Observers; none is required. A search is told by its pattern as the program gave it.
  std::function<void(const FileNotice&)> file_observer;
  std::function<void(std::string_view pattern)> search_observer;
  std::function<void(const RunErrorNotice&)> run_error_observer;
};

class Kernel {
 public:
  Kernel(pc::Machine& machine, KernelOptions options);
  ~Kernel();
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  pc::Machine& Machine() { return machine_; }

  // What DOS does when a process ends, whichever way: files it left open are closed, their
  // directory entries written, and its searches forgotten. Exit and RunError do it themselves;
  // a launcher calls it when the program returns on its own.
  void EndProcess();

  // Free bytes of a drive as DOS counts them (the counted free space where one is set, else the
  // host folder's file system), for the host to watch; no cost to the program. Nothing for a
  // drive that is not mapped or whose folder cannot be asked.
  std::optional<uint64_t> DiskFreeBytes(char letter) const;

  // Directory searches kept for FindNext (one per search record at most, and only while it has
  // entries left).
  size_t SearchesKept() const;

  // A search for one exact name is answered from what the kernel knows while nothing that could
  // change the answer has happened (on by default). Off, every search looks at the folder
  // again: the same answers, for comparing runs.
  void RememberSearches(bool on);

  static Kernel& Current() { return *current_; }
  static Kernel* CurrentOrNull() { return current_; }

  struct State;
  State& Internals() { return *state_; }

 private:
  friend class KernelScope;

  pc::Machine& machine_;
  std::unique_ptr<State> state_;

  static inline thread_local Kernel* current_ = nullptr;
};

// Makes `kernel` the current one for as long as the scope lives.
class KernelScope {
 public:
  explicit KernelScope(Kernel& kernel) : previous_(Kernel::current_) { Kernel::current_ = &kernel; }
  ~KernelScope() { Kernel::current_ = previous_; }
  KernelScope(const KernelScope&) = delete;
  KernelScope& operator=(const KernelScope&) = delete;

 private:
  Kernel* previous_;
};

}  // namespace dos
