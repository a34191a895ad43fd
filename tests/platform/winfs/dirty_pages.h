// SPDX-License-Identifier: MIT
// How much of a host file's data is written and not yet on the disk, as the kernel's page cache
// counts it (cachestat, Linux 6.5 on), for tests of what a flush stores and what it leaves.
#pragma once

#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

namespace winfs_test {

// Nothing where the kernel cannot tell, or where the file system keeps its files in memory
// alone (tmpfs), so that no flush would change the count.
inline std::optional<uint64_t> UnwrittenPagesOf(const std::string& path) {
  constexpr long kCachestat = 451;  // one number on every architecture
  constexpr long kTmpfsMagic = 0x01021994;
  struct Range {
    uint64_t offset = 0;
    uint64_t length = 0;  // to the end of the file
  } range;
  struct Counts {
    uint64_t cached, dirty, writeback, evicted, recently_evicted;
  } counts{};
  struct statfs file_system {};
  if (statfs(path.c_str(), &file_system) != 0 || file_system.f_type == kTmpfsMagic) {
    return std::nullopt;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const long done = syscall(kCachestat, fd, &range, &counts, 0);
  close(fd);
  if (done != 0) return std::nullopt;
  return counts.dirty + counts.writeback;
}

}  // namespace winfs_test
