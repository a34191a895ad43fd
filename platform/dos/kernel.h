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
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/drive_map.h"
#include "platform/pc/machine.h"

namespace dos {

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

  // Directory searches kept for FindNext (one per search record at most, and only while it has
  // entries left).
  size_t SearchesKept() const;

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
