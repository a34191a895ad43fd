// SPDX-License-Identifier: MIT
#include "platform/vcl/private/windows_paths.h"

#include <cctype>

#include "platform/winfs/sys_utils.h"

namespace vcl {
namespace {

constexpr char kSeparator = '\\';

winfs::WindowsFileSystem& FileSystem() { return winfs::Selected(); }

}  // namespace

std::vector<char> MappedDrives() {
  winfs::WindowsFileSystem* file_system = winfs::SelectedOrNull();
  return file_system ? file_system->Drives() : std::vector<char>{};
}

std::string DriveLabel(char drive) {
  std::string folder = FileSystem().DriveFolder(drive);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.rfind('/');
  return folder.size() <= 1 || slash == std::string::npos ? folder : folder.substr(slash + 1);
}

std::string CurrentDirectory() {
  winfs::WindowsFileSystem* file_system = winfs::SelectedOrNull();
  return file_system ? file_system->GetCurrentDir() : std::string();
}

std::string CurrentDirectoryOf(char drive) { return FileSystem().CurrentDirOf(drive); }

// The expanded text keeps the case it was written in; the names on disk give theirs, and the
// drive letter is a capital.
std::string FullDirectoryPath(const std::string& path) {
  winfs::WindowsFileSystem& file_system = FileSystem();
  std::string full = file_system.ExpandFileName(path);
  while (full.size() > 3 && full.back() == kSeparator) full.pop_back();
  const auto resolution = file_system.Resolve(full);
  if (full.size() < 3 || !resolution || !resolution->exists) return full;
  std::string folder = file_system.DriveFolder(full.front());
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string below =
      resolution->host_path.substr(std::min(folder.size(), resolution->host_path.size()));
  std::string result = full.substr(0, 2);
  result.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(result.front())));
  for (char c : below) result.push_back(c == '/' ? kSeparator : c);
  if (result.size() == 2 || result[2] != kSeparator) result.insert(2, 1, kSeparator);
  return result;
}

bool DirectoryExists(const std::string& full_path) {
  return FileSystem().DirectoryExists(full_path);
}

void RaiseMissingDirectory(const std::string& full_path) {
  const auto resolution = FileSystem().Resolve(full_path);
  if (resolution && resolution->exists) throw winfs::EInOutError(winfs::kErrorDirectoryName);
  throw winfs::EInOutError(resolution && resolution->parent_exists ? winfs::kErrorFileNotFound
                                                                   : winfs::kErrorPathNotFound);
}

std::vector<std::string> Subdirectories(const std::string& full_path) {
  winfs::WindowsFileSystem& file_system = FileSystem();
  std::string pattern = full_path;
  if (pattern.empty() || pattern.back() != kSeparator) pattern.push_back(kSeparator);
  pattern += "*.*";
  std::vector<std::string> names;
  winfs::TSearchRec record;
  for (int found = file_system.FindFirst(pattern, winfs::faDirectory, record); found == 0;
       found = file_system.FindNext(record)) {
    if ((record.Attr & winfs::faDirectory) && record.Name != "." && record.Name != "..")
      names.push_back(record.Name);
  }
  file_system.FindClose(record);
  return names;
}

std::string HostPathOfWindowsPath(const std::string& windows_path) {
  winfs::WindowsFileSystem* file_system = winfs::SelectedOrNull();
  if (!file_system) return windows_path;
  const auto resolution = file_system->Resolve(windows_path);
  return resolution ? resolution->host_path : std::string();
}

}  // namespace vcl
