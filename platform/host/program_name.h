// SPDX-License-Identifier: MIT
// The name a host program's messages begin with ("linerec: ..."), as the tools of the system
// write theirs: the file it was started as, without the folder.
#pragma once

#include <string>
#include <string_view>

namespace host {

// `argv0` may be null (a program started with no arguments at all); then `unnamed`.
std::string ProgramName(const char* argv0, std::string_view unnamed);

}  // namespace host
