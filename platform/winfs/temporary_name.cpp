// SPDX-License-Identifier: MIT
#include "platform/winfs/temporary_name.h"

#include <algorithm>
#include <cstdio>

namespace winfs {
namespace {

// A process number of the host fits in 32 bits, and so does a run's serial.
constexpr size_t kMostHexDigits = 8;

bool IsLowerHex(const std::string& text) {
  return !text.empty() && text.size() <= kMostHexDigits &&
         std::all_of(text.begin(), text.end(),
                     [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); });
}

}  // namespace

std::string TemporaryNameFor(const std::string& last_name, unsigned long process,
                             unsigned long serial) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%lx-%lx", process, serial);
  return "." + last_name + suffix;
}

std::optional<TemporaryNameParts> ParseTemporaryName(const std::string& name) {
  const size_t dash = name.rfind('-');
  if (name.size() < 2 || name[0] != '.' || dash == std::string::npos) return std::nullopt;
  const size_t dot = name.rfind('.', dash);
  if (dot == std::string::npos || dot < 2) return std::nullopt;
  const std::string process = name.substr(dot + 1, dash - dot - 1);
  const std::string serial = name.substr(dash + 1);
  if (!IsLowerHex(process) || !IsLowerHex(serial)) return std::nullopt;
  return TemporaryNameParts{name.substr(1, dot - 1), std::stoul(process, nullptr, 16),
                            std::stoul(serial, nullptr, 16)};
}

std::optional<unsigned long> ParseProcessNumber(const std::string& hex) {
  if (!IsLowerHex(hex)) return std::nullopt;
  return std::stoul(hex, nullptr, 16);
}

}  // namespace winfs
