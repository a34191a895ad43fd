// SPDX-License-Identifier: MIT
// recprune's command line: recprune [-n] --days N [--min-free SIZE] [--seals DIR]
// (DIR... | --drives-from-env)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/drive_map.h"

namespace tools {

inline constexpr const char* kRecpruneUsage =
    "usage: recprune [-n] --days N [--min-free SIZE] DIR...\n"
    "       recprune [-n] --days N [--min-free SIZE] --drives-from-env\n"
    "       (--seals DIR: the seal folder, LINEREC_SEAL_DIR by default)";

struct PruneOptions {
  bool dry_run = false;
  int days = 0;                     // 0: retention is off, nothing is deleted
  uint64_t min_free_bytes = 0;      // 0: no space limit
  std::vector<std::string> drives;  // named on the command line: each must be there
  // --drives-from-env: the recorder's drives, as its setting PC_DRIVES maps them, are pruned too
  // (mapped_drives, filled in by MappedDriveFolders). The folder of one of them may not be there
  // yet: the recorder makes a drive's folder when it first writes to it.
  bool drives_from_environment = false;
  std::vector<std::string> mapped_drives;
  // The seal folder whose journals get a signed `deleted` entry for each recording deleted; ""
  // for LINEREC_SEAL_DIR or its default (PruneHost::seal_folder).
  std::string seals;
};

// "500M", "2G", "1048576": bytes, or K, M, G, T (either case) for powers of 1024. The empty
// value is 0, as an unset setting passed on by the service reads. Nothing on anything else.
std::optional<uint64_t> ParseSize(std::string_view text);

// `args` without the program's name. On a fault returns nothing with one line in `error`.
std::optional<PruneOptions> ParsePruneArguments(const std::vector<std::string>& args,
                                                std::string& error);

// The folder of every drive PC_DRIVES maps, in the order of their letters, read as the recorder
// reads it: unset or empty, drive C: alone in its default folder. On a bad setting returns
// nothing with one line naming it in `error`.
std::optional<std::vector<std::string>> MappedDriveFolders(
    const host::DriveMap::EnvironmentReader& getenv, std::string& error);

}  // namespace tools
