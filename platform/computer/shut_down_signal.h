// SPDX-License-Identifier: MIT
// Which host signal asked the program for its regular shut-down (SIGTERM from the service
// manager, SIGINT, SIGHUP), so that its end can be told apart from the exit code typed. The
// front end's handlers turn the signal into Ctrl-Break for the program; this one notes the
// signal and passes it on to them. Made after the front end has started and gone before it
// stops; only one at a time.
#pragma once

namespace computer {

class ShutDownSignalWatch {
 public:
  ShutDownSignalWatch();
  ~ShutDownSignalWatch();  // the handlers it found are put back
  ShutDownSignalWatch(const ShutDownSignalWatch&) = delete;
  ShutDownSignalWatch& operator=(const ShutDownSignalWatch&) = delete;

  // The first shut-down signal since the watch was made; 0 for none.
  static int Received();
};

}  // namespace computer
