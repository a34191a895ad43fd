// SPDX-License-Identifier: MIT
#include "platform/terminal/host_io.h"

#include <unistd.h>

#include <cerrno>

namespace terminal {

bool HostWrite(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(size_t(written));
  }
  return true;
}

}  // namespace terminal
