// SPDX-License-Identifier: MIT
// A full disk for one test: while a FileSizeLimit lives, no file of this process grows past
// `bytes`. The host then cuts a write short and fails the next one, as a full file system does
// (with "File too large" in place of "No space left on device"), without filling a real disk.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace winfs_test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes) {
    // Past the limit the host also raises SIGXFSZ, which would end the test process.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = SIG_DFL;
};

}  // namespace winfs_test
