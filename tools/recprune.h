// SPDX-License-Identifier: MIT
// Retention of recordings: on recording drives (channel folders 1 to 8, each with the line's
// recordings and their dated subfolders), deletes those older than a number of days by the start
// their name encodes, and with a space limit the oldest ones until that much is free. Never the
// newest recording of a line, one written in the last ten minutes (either may still be open),
// or one that is read-only by its owner's write bit or by its stored DOS attribute (how an
// operator keeps a call). Never anything behind a link or on another file system.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "tools/recprune_options.h"

namespace tools {

// A recording written this recently may still be open.
inline constexpr std::time_t kPossiblyOpenSeconds = 10 * 60;

// The exit statuses of a run, the worst that happened.
inline constexpr int kPruneDone = 0;
inline constexpr int kPruneFault = 1;    // a drive could not be read, or a deletion failed
inline constexpr int kPruneRefused = 2;  // bad arguments, or a space goal beyond a file system
// Done, but not all that the limits asked: a space goal not met, or a link or another file
// system passed by.
inline constexpr int kPruneIncomplete = 3;

struct DriveSpace {
  uint64_t file_system = 0;      // the same for drives on the same file system
  uint64_t available_bytes = 0;  // what an unprivileged writer may still fill
  uint64_t size_bytes = 0;       // the whole file system
};

// What a run sees of its host: now in local civil seconds (the starts that names encode, the
// log's time stamps), now on the host's clock (the files' write times), and the space of the
// file system of a drive, open as `drive_fd`. The program takes the host's; a test sets its own.
struct PruneHost {
  int64_t local_now_seconds = 0;
  std::time_t host_now = 0;
  std::function<std::optional<DriveSpace>(int drive_fd, const std::string& folder,
                                          std::string& error)>
      free_space;
  // Where retention's deletions are sealed (LINEREC_SEAL_DIR or its default); "" for nowhere.
  std::string seal_folder;
};
PruneHost ThisHost();

// Every drive is read whole before anything is deleted; a drive that cannot be read stops the
// run with one line on `faults` and nothing deleted, and so does a --min-free beyond the size of
// a drive's file system. Each deletion (or, with dry_run, each one that would be made), each
// recording kept although its age is up, each link or other file system passed by, each drive
// left short of its space goal is an event line on `log`. Each recording deleted gets a signed
// `deleted` entry in the seal journal (reason and rule) so that a check of the seals tells it
// from one taken away; a journal that cannot be written is a `seal_failed` line and stops the
// deleting (status 1), so that no recording goes without its entry. Returns the exit status.
int Prune(const PruneOptions& options, const PruneHost& host, std::ostream& log,
          std::ostream& faults);

}  // namespace tools
