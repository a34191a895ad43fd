// SPDX-License-Identifier: MIT
// The host side of the level meter: the wall clock, a wait for a key that signals cut short,
// and the redraw of the meter's text in place. Standard input that is not a terminal, or that
// ends, only stops the wait from watching it: the meter then runs until a signal ends it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

class MeterTerminal {
 public:
  MeterTerminal(int input_fd, int output_fd);

  // Nanoseconds of a clock that only goes forward.
  static int64_t NowNs();
  // Waits up to `timeout_ns` for a key; true when one came.
  bool WaitForKey(int64_t timeout_ns);
  // Draws `text` over what was drawn last on a terminal; elsewhere (a pipe, a file) adds it
  // below as a block ending in an empty line. False when the output failed.
  bool Draw(const std::vector<std::string>& text);
  bool OutputIsTerminal() const { return output_is_terminal_; }

 private:
  int input_fd_;
  int output_fd_;
  bool input_open_;
  bool output_is_terminal_;
  size_t drawn_lines_ = 0;
};

}  // namespace tools
