// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace terminal {

// Writes all of `text` to a host file descriptor, retrying after interruptions; false when the
// stream failed (a closed pipe, a full disk).
bool HostWrite(int fd, std::string_view text);

}  // namespace terminal
