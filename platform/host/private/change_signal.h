// SPDX-License-Identifier: MIT
// Word that the notification queue holds something, posted by the kernel into memory shared
// with it (the completion of an io_uring poll of the inotify instance), so that a lookup learns
// that nothing changed without asking. The kernel posts the word in the thread that armed the
// poll before that thread next returns from the kernel: a change this thread made is seen by
// its very next lookup, one made elsewhere within microseconds, as the queue itself would show.
#pragma once

#include <linux/io_uring.h>
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {

class ChangeSignal {
 public:
  static std::unique_ptr<ChangeSignal> Open(int events_fd);
  ChangeSignal(const ChangeSignal&) = delete;
  ChangeSignal& operator=(const ChangeSignal&) = delete;
  ~ChangeSignal();

  // True while word came that has not been taken; Take() before the queue is read, Arm() after,
  // so that a notification that arrives in between raises it again at once.
  bool Raised() const;
  void Take();
  bool Arm();

 private:
  struct Mapping {
    void* at = MAP_FAILED;
    size_t size = 0;
  };
  ChangeSignal(int events_fd, int ring_fd) : events_fd_(events_fd), ring_fd_(ring_fd) {}
  bool Map(const io_uring_params& params);
  static bool MapPart(int ring_fd, uint64_t offset, size_t size, Mapping& mapping);
  static std::atomic_ref<unsigned> Word(const Mapping& mapping, uint32_t offset);

  int events_fd_;
  int ring_fd_;
  Mapping submissions_, completions_, entries_;
  io_uring_params params_{};
};

}  // namespace host
