// SPDX-License-Identifier: MIT
// The temporaries one run of a program makes in one folder (see temporary_name.h), kept so that
// none outlives the run. A run stopped by SIGINT, SIGTERM or SIGHUP removes its own before it
// ends; one that had no chance (killed, the machine down) leaves them to the next run into the
// folder, which tells them from a live run's by the lock that every run holds there while it may
// have any: ".KIND.PROCESS.lock", the process in hex.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace winfs {

class RemovalList;
class StopHandlers;

class RunTemporaries {
 public:
  // The temporaries of another run that `ours` says are of this kind of program, by the name
  // they stand in for.
  using Ours = std::function<bool(const std::string& stands_for)>;
  // One file of a stopped run: removed when `failure` is empty, else why not.
  struct LeftOver {
    std::string name;
    std::string failure;
  };

  // For as long as it lives, the stopping signals remove the run's temporaries and end the
  // process as that signal does. A signal that the program was started with ignored (nohup, the
  // SIGINT of a background job) stays ignored: whoever started it so wants the run to go on.
  // `folder` is a path of the file services; at most `most_files` temporaries at any one time.
  RunTemporaries(const std::string& kind, const std::string& folder, size_t most_files);
  ~RunTemporaries();
  RunTemporaries(const RunTemporaries&) = delete;
  RunTemporaries& operator=(const RunTemporaries&) = delete;

  // The run's lock in the folder, taken with the constructor: empty once held, else the host's
  // reason (none is tried where the folder could not be opened).
  bool FolderOpen() const { return fd_ >= 0; }
  const std::string& LockFault() const { return lock_fault_; }
  const std::string& LockName() const { return lock_name_; }
  // Removes the temporaries that runs no live process holds left in the folder; false, with
  // the host's reason in `error`, when the folder cannot be listed.
  bool RemoveLeftOvers(const Ours& ours, std::vector<LeftOver>& removed, std::string& error);

  // As FileCreateTemporary of the selected file system, the new file listed for the signals.
  int CreateTemporary(const std::string& name, std::string& temporary);
  // Once the temporary has taken its real name: no longer the run's to remove.
  void Named(const std::string& temporary);
  // Deletes the temporary, which the run gives up.
  void Discard(const std::string& temporary);
  // Stores the folder's names (the renames the run made): empty once stored, else why not.
  std::string StoreNames();
  // Why nothing can be made in the folder, in the host's words; empty while something can.
  // The file services find no folder where the host finds a file or a loop of links.
  std::string Fault() const;

 private:
  void Lock();

  std::string kind_;
  std::string host_path_;
  int fd_ = -1;
  std::unique_ptr<RemovalList> removals_;
  std::unique_ptr<StopHandlers> handlers_;  // after the list, which it points to
  std::map<std::string, size_t> slots_;     // by temporary's full name
  std::string lock_name_;
  std::string lock_fault_;
  int lock_fd_ = -1;
  std::optional<size_t> lock_slot_;
};

}  // namespace winfs
