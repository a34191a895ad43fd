// SPDX-License-Identifier: MIT
// recprune [-n] --days N [--min-free SIZE] (DIR... | --drives-from-env): what it deletes (or
// with -n would delete) and what it passes by go to standard output as event lines, faults to
// standard error. Exit status 0; 1 after a fault (a drive that cannot be read: nothing is
// deleted; a deletion that failed); 2 on bad arguments, a bad PC_DRIVES or a --min-free beyond
// a drive's file system (nothing is deleted); 3 when done but short of the space goal, or when
// a link or another file system was passed by.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/recprune.h"
#include "tools/recprune_options.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << tools::kRecpruneUsage << '\n';
    return tools::kPruneDone;
  }
  std::string error;
  std::optional<tools::PruneOptions> options = tools::ParsePruneArguments(args, error);
  if (!options) {
    std::cerr << "recprune: " << error << '\n' << tools::kRecpruneUsage << '\n';
    return tools::kPruneRefused;
  }
  if (options->drives_from_environment) {
    auto folders =
        tools::MappedDriveFolders([](const char* name) { return std::getenv(name); }, error);
    if (!folders) {
      std::cerr << "recprune: " << error << '\n';
      return tools::kPruneRefused;
    }
    options->mapped_drives = std::move(*folders);
  }
  std::cout << std::unitbuf;  // each event line is out as soon as it is made
  return tools::Prune(*options, tools::ThisHost(), std::cout, std::cerr);
}
