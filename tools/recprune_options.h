// SPDX-License-Identifier: MIT
// recprune's command line: recprune [-n] --days N [--min-free SIZE] DIR...
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

inline constexpr const char* kRecpruneUsage =
    "usage: recprune [-n] --days N [--min-free SIZE] DIR...";

struct PruneOptions {
  bool dry_run = false;
  int days = 0;                 // 0: retention is off, nothing is deleted
  uint64_t min_free_bytes = 0;  // 0: no space limit
  std::vector<std::string> drives;
};

// "500M", "2G", "1048576": bytes, or K, M, G, T (either case) for powers of 1024. The empty
// value is 0, as an unset setting passed on by the service reads. Nothing on anything else.
std::optional<uint64_t> ParseSize(std::string_view text);

// `args` without the program's name. On a fault returns nothing with one line in `error`.
std::optional<PruneOptions> ParsePruneArguments(const std::vector<std::string>& args,
                                                std::string& error);

}  // namespace tools
