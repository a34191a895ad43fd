// SPDX-License-Identifier: MIT
// recverify [--seals DIR] [--key PUBKEY] [--json] [--deleted] [--threads N] PATH...: the report
// on standard output; exit status 0 every recording sealed and unaltered and every journal
// whole, 1 a problem (each one line), 2 bad arguments or a key or path that cannot be read.
#include <iostream>
#include <string>
#include <vector>

#include "tools/recverify.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << tools::kRecverifyUsage << '\n';
    return tools::kVerifyOk;
  }
  std::string error;
  std::optional<tools::VerifyOptions> options = tools::ParseVerifyArguments(args, error);
  if (!options) {
    std::cerr << "recverify: " << error << '\n' << tools::kRecverifyUsage << '\n';
    return tools::kVerifyRefused;
  }
  return tools::Verify(*options, std::cout, std::cerr);
}
