// SPDX-License-Identifier: MIT
// FindFirst/FindNext over a directory of 100,000 recordings against find(1) listing the same
// names, times and sizes: builds the tree in a temporary folder, times the two in turns (the
// best run of each counts, so a cold cache or a busy moment does not decide), prints both and
// the ratio.
//
//   winfs_find_bench [ENTRIES [FOLDER]]
// ENTRIES defaults to 100000. With FOLDER the tree is built there once and kept for later runs
// (building it takes far longer than listing it).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/winfs/sys_utils.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kRuns = 9;

void MakeTree(const std::string& root, int entries) {
  if (std::filesystem::exists(root + "/c/1")) return;
  std::printf("building %d entries ...\n", entries);
  std::filesystem::create_directories(root + "/c/1");
  std::string payload(64, 'x');
  for (int i = 0; i < entries; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "/c/1/K%07X.1", i);
    int fd = open((root + file).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ssize_t written = write(fd, payload.data(), static_cast<size_t>(i % 64));
      (void)written;
      close(fd);
    }
  }
}

template <typename Action>
double Seconds(Action action) {
  auto start = std::chrono::steady_clock::now();
  action();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

// The same line per entry as find prints, written to /dev/null, so both sides do the same work.
size_t ListWithWinfs(std::FILE* sink) {
  size_t found = 0;
  winfs::TSearchRec record;
  for (int result = winfs::FindFirst("C:\\1\\*.*", winfs::faAnyFile, record); result == 0;
       result = winfs::FindNext(record)) {
    std::fprintf(sink, "%s %d %lld\n", record.Name.c_str(), record.Time,
                 static_cast<long long>(record.Size));
    ++found;
  }
  winfs::FindClose(record);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
  // A FOLDER given is the one exception to a temporary folder: the tree stays there between runs,
  // since building it takes far longer than listing it.
  std::optional<test_support::TempFolder> temporary;
  const std::string root = argc > 2 ? std::string(argv[2]) : temporary.emplace().Path();
  MakeTree(root, entries);
  host::DriveMap drives;
  drives.Map('C', root + "/c");
  winfs::WindowsFileSystem file_system(drives, root + "/c");
  winfs::ScopedSelection selection(file_system);

  std::string command = "find '" + root + "/c/1' -maxdepth 1 -printf '%f %T@ %s\\n' > /dev/null";
  // The two take turns, so that both meet the machine in the same state.
  std::FILE* sink = std::fopen("/dev/null", "w");
  size_t found = 0;
  double find_seconds = 1e9, winfs_seconds = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    find_seconds = std::min(find_seconds, Seconds([&] {
                              if (std::system(command.c_str()) != 0)
                                std::fprintf(stderr, "find failed\n");
                            }));
    winfs_seconds = std::min(winfs_seconds, Seconds([&] { found = ListWithWinfs(sink); }));
  }
  std::fclose(sink);

  std::printf("find:                 %8.1f ms\n", find_seconds * 1e3);
  std::printf("FindFirst/FindNext:   %8.1f ms (%zu entries with . and ..)\n", winfs_seconds * 1e3,
              found);
  std::printf("ratio winfs / find:   %8.2f\n", winfs_seconds / find_seconds);
  return 0;
}
