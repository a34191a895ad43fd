// SPDX-License-Identifier: MIT
// recverify [--seals DIR] [--key PUBKEY] [--json] [--deleted] PATH...: checks recordings (files,
// or drive folders walked whole) against the seal journals. Each recording is hashed once, in
// large blocks, several at a time; the journals are read once.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tools {

inline constexpr int kVerifyOk = 0;
inline constexpr int kVerifyProblems = 1;
inline constexpr int kVerifyRefused = 2;

inline constexpr const char* kRecverifyUsage =
    "usage: recverify [--seals DIR] [--key PUBKEY] [--json] [--deleted] [--threads N] PATH...";

struct VerifyOptions {
  std::string seals;     // the seal folder; "" for LINEREC_SEAL_DIR or its default
  std::string key_path;  // the public key; "" for seal.pub in the seal folder
  bool json = false;
  bool list_deleted = false;  // a line for each recording retention deleted, too
  unsigned threads = 0;       // 0: one per processor, at most 8
  std::vector<std::string> paths;
};

std::optional<VerifyOptions> ParseVerifyArguments(const std::vector<std::string>& args,
                                                  std::string& error);

// Writes the report to `out` (one line per problem, then a summary; or one JSON document) and
// returns the exit status: 0 all sealed and unaltered and every journal whole, 1 problems, 2 a
// key or a path that cannot be read.
int Verify(const VerifyOptions& options, std::ostream& out, std::ostream& errors);

}  // namespace tools
