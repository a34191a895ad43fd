// SPDX-License-Identifier: MIT
// A temporary drive map (C: and D: in a fresh host folder) with its Windows file system
// selected, and helpers that make host files as another program would.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/dos_attributes.h"
#include "platform/host/drive_map.h"
#include "platform/winfs/sys_utils.h"
#include "tests/support/temp_folder.h"

namespace winfs_test {

class WinfsTest : public ::testing::Test {
 protected:
  WinfsTest() : root_(MakeRoot(folder_)), file_system_(MakeMap(root_), root_ + "/c") {
    selection_ = std::make_unique<winfs::ScopedSelection>(file_system_);
  }

  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }
  void MakeDir(const std::string& relative) { std::filesystem::create_directories(Host(relative)); }
  void MakeFile(const std::string& relative, const std::string& content = "") {
    std::filesystem::create_directories(std::filesystem::path(Host(relative)).parent_path());
    std::ofstream(Host(relative), std::ios::binary) << content;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Attributes that only the extended attribute can carry need a file system that keeps it.
  bool StoreAttributes(const std::string& relative, uint8_t attributes) {
    return host::StoreDosAttributes(Host(relative), attributes);
  }
  void MakeReadOnly(const std::string& relative) { chmod(Host(relative).c_str(), 0444); }

  // Made before the drives are mapped onto it, removed only after the file system has gone.
  test_support::TempFolder folder_;
  std::string root_;
  winfs::WindowsFileSystem file_system_;

 private:
  static std::string MakeRoot(const test_support::TempFolder& folder) {
    std::filesystem::create_directories(folder / "c");
    std::filesystem::create_directories(folder / "d");
    return folder.Path();
  }
  static host::DriveMap MakeMap(const std::string& root) {
    host::DriveMap map;
    map.Map('C', root + "/c");
    map.Map('D', root + "/d");
    return map;
  }
  std::unique_ptr<winfs::ScopedSelection> selection_;
};

// The names a search hands out, in order.
inline std::vector<std::string> FoundNames(const std::string& path, int attr, int* first_result) {
  std::vector<std::string> names;
  winfs::TSearchRec record;
  int result = winfs::FindFirst(path, attr, record);
  if (first_result) *first_result = result;
  while (result == 0) {
    names.push_back(record.Name);
    result = winfs::FindNext(record);
  }
  winfs::FindClose(record);
  return names;
}

}  // namespace winfs_test
