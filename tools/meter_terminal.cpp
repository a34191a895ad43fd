// SPDX-License-Identifier: MIT
#include "tools/meter_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/terminal/host_io.h"

namespace tools {

MeterTerminal::MeterTerminal(int input_fd, int output_fd)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      input_open_(input_fd >= 0),
      output_is_terminal_(::isatty(output_fd) == 1) {}

int64_t MeterTerminal::NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool MeterTerminal::WaitForKey(int64_t timeout_ns) {
  const timespec timeout{time_t(timeout_ns / 1'000'000'000), long(timeout_ns % 1'000'000'000)};
  pollfd input{input_fd_, POLLIN, 0};
  const int ready = ::ppoll(input_open_ ? &input : nullptr, input_open_ ? 1 : 0, &timeout, nullptr);
  if (ready <= 0 || (input.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
  char bytes[64];
  const ssize_t count = ::read(input_fd_, bytes, sizeof bytes);
  if (count > 0) return true;
  if (count == 0 || errno != EINTR) input_open_ = false;
  return false;
}

bool MeterTerminal::Draw(const std::vector<std::string>& text) {
  std::string out;
  if (output_is_terminal_ && drawn_lines_ > 0) {
    out += "\x1b[" + std::to_string(drawn_lines_) + "F";  // to the start of the first line
  }
  for (const std::string& line : text) out += line + (output_is_terminal_ ? "\x1b[K\n" : "\n");
  if (!output_is_terminal_) out += "\n";
  drawn_lines_ = text.size();
  return terminal::HostWrite(output_fd_, out);
}

}  // namespace tools
