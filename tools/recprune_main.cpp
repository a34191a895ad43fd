// SPDX-License-Identifier: MIT
// recprune [-n] --days N [--min-free SIZE] DIR...: what it deletes (or with -n would delete) goes
// to standard output as event lines, faults to standard error. Exit status 0, 1 after a fault
// (a drive that cannot be read: nothing is deleted), 2 on bad arguments.
#include <iostream>
#include <string>
#include <vector>

#include "tools/recprune.h"
#include "tools/recprune_options.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << tools::kRecpruneUsage << '\n';
    return 0;
  }
  std::string error;
  std::optional<tools::PruneOptions> options = tools::ParsePruneArguments(args, error);
  if (!options) {
    std::cerr << "recprune: " << error << '\n' << tools::kRecpruneUsage << '\n';
    return 2;
  }
  std::cout << std::unitbuf;  // each event line is out as soon as it is made
  return tools::Prune(*options, tools::ThisHost(), std::cout, std::cerr);
}
