// SPDX-License-Identifier: MIT
// Retention of recordings: on recording drives (channel folders 1 to 8, each with the line's
// recordings and their dated subfolders), deletes those older than a number of days by the start
// their name encodes, and with a space limit the oldest ones until that much is free. Never the
// newest recording of a line, one written in the last ten minutes (either may still be open),
// or one whose DOS read-only attribute is set (how an operator keeps a call).
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "platform/host/host_tree.h"
#include "tools/recprune_options.h"

namespace tools {

// A recording written this recently may still be open.
inline constexpr std::time_t kPossiblyOpenSeconds = 10 * 60;

// What a run sees of its host: now in local civil seconds (the starts that names encode, the
// log's time stamps), now on the host's clock (the files' write times), and the free space of a
// drive's file system. The program takes the host's; a test sets its own.
struct PruneHost {
  int64_t local_now_seconds = 0;
  std::time_t host_now = 0;
  std::function<std::optional<host::FreeSpace>(const std::string& folder, std::string& error)>
      free_space;
};
PruneHost ThisHost();

// Every drive is read whole before anything is deleted; a drive that cannot be read stops the
// run with one line on `faults` and nothing deleted. Each deletion (or, with dry_run, each one
// that would be made) and each recording kept although its age is up is an event line on `log`.
// Returns the exit status: 0, or 1 after a fault.
int Prune(const PruneOptions& options, const PruneHost& host, std::ostream& log,
          std::ostream& faults);

}  // namespace tools
