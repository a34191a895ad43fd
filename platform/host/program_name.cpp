// SPDX-License-Identifier: MIT
#include "platform/host/program_name.h"

namespace host {

std::string ProgramName(const char* argv0, std::string_view unnamed) {
  const std::string_view path = argv0 ? std::string_view(argv0) : unnamed;
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace host
