// SPDX-License-Identifier: MIT
#include "platform/winfs/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/host/ascii.h"
#include "platform/host/dos_attributes.h"
#include "platform/winfs/in_out_error.h"
#include "platform/winfs/private/host_errors.h"
#include "platform/winfs/private/place.h"
#include "platform/winfs/private/windows_path.h"

namespace winfs {
namespace {

constexpr int kErrorAlreadyExists = 183;

std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// How deep below `folder` the host path lies, or -1 when it is not below it.
int Depth(const std::string& folder, const std::string& path) {
  if (folder == "/") return path.empty() || path[0] != '/' ? -1 : 0;
  if (path.compare(0, folder.size(), folder) != 0) return -1;
  if (path.size() != folder.size() && path[folder.size()] != '/') return -1;
  return static_cast<int>(folder.size());
}

}  // namespace

WindowsFileSystem::WindowsFileSystem(host::DriveMap drives, const std::string& host_directory)
    : drives_(std::move(drives)), cache_(std::make_unique<host::FolderCache>()) {
  if (!drives_.Mapped('Z')) drives_.Map('Z', "/");
  std::string here = WithoutTrailingSlash(host_directory);
  int best = -1;
  for (char letter : drives_.Letters()) {
    std::string folder = WithoutTrailingSlash(drives_.Folder(letter));
    int depth = Depth(folder, here);
    if (depth <= best) continue;
    best = depth;
    current_drive_ = letter;
    FullPath current{letter, {}, false};
    std::string rest = folder == "/" ? here : here.substr(folder.size());
    for (const auto& part : std::filesystem::path(rest)) {
      if (part != "/" && !part.empty()) current.components.push_back(part.string());
    }
    current_dirs_[letter] = current.Text();
  }
}

std::optional<WindowsFileSystem> WindowsFileSystem::FromEnvironment(std::string& error) {
  std::optional<host::DriveMap> drives = host::DriveMap::FromEnvironment(error);
  if (!drives) return std::nullopt;
  std::error_code failed;
  std::string here = std::filesystem::current_path(failed).string();
  return WindowsFileSystem(std::move(*drives), failed ? "/" : here);
}

WindowsFileSystem::~WindowsFileSystem() {
  for (const auto& [handle, descriptor] : open_files_) close(descriptor);
}

WindowsFileSystem::WindowsFileSystem(WindowsFileSystem&&) noexcept = default;
WindowsFileSystem& WindowsFileSystem::operator=(WindowsFileSystem&&) noexcept = default;

std::vector<char> WindowsFileSystem::Drives() const { return drives_.Letters(); }

const std::string& WindowsFileSystem::DriveFolder(char drive) const {
  return drives_.Folder(drive);
}

bool WindowsFileSystem::Fail(int error, int host_errno) const {
  last_error_ = error;
  last_errno_ = host_errno != 0 ? host_errno : ErrnoOfError(error);
  return false;
}

bool WindowsFileSystem::FailHost(int host_errno) const {
  return Fail(ErrorOfErrno(host_errno), host_errno);
}

std::string WindowsFileSystem::LastErrorMessage() const {
  if (last_errno_ != 0) return std::generic_category().message(last_errno_);
  switch (last_error_) {
    case kErrorNoMoreFiles:
      return "No more files";
    case kErrorInvalidName:
      return "Invalid file name";
  }
  return InOutErrorText(last_error_);
}

std::string WindowsFileSystem::CurrentDirOf(char drive) const {
  auto it = current_dirs_.find(host::AsciiUpper(drive));
  return it != current_dirs_.end() ? it->second
                                   : FullPath{host::AsciiUpper(drive), {}, false}.Text();
}

std::string WindowsFileSystem::GetCurrentDir() const { return CurrentDirOf(current_drive_); }

std::string WindowsFileSystem::ExpandFileName(const std::string& name) const {
  if (name.empty()) return name;
  std::optional<FullPath> full =
      MakeFull(name, current_drive_, [this](char drive) { return ParseFull(CurrentDirOf(drive)); });
  if (!full) {
    std::string text = name;
    for (char& ch : text) ch = ch == '/' ? '\\' : ch;
    return text;
  }
  return full->Text();
}

std::optional<WindowsFileSystem::Place> WindowsFileSystem::Locate(const std::string& name) const {
  std::optional<FullPath> full =
      MakeFull(name, current_drive_, [this](char drive) { return ParseFull(CurrentDirOf(drive)); });
  if (!full) {
    Fail(kErrorPathNotFound);
    return std::nullopt;
  }
  for (const std::string& component : full->components) {
    if (!ValidName(component)) {
      Fail(kErrorInvalidName);
      return std::nullopt;
    }
  }
  const std::string& folder = drives_.Folder(full->drive);
  if (folder.empty() || name.empty()) {
    Fail(name.empty() ? kErrorFileNotFound : kErrorPathNotFound);
    return std::nullopt;
  }
  return Place{*full, host::ResolveIgnoringCase(folder, full->components, cache_.get())};
}

std::optional<host::Resolution> WindowsFileSystem::Resolve(const std::string& name) const {
  std::optional<Place> place = Locate(name);
  if (!place) return std::nullopt;
  return place->resolution;
}

std::string WindowsFileSystem::ExpandFileNameCase(const std::string& name) const {
  std::optional<Place> place = Locate(name);
  if (!place) return ExpandFileName(name);
  FullPath full = place->full;
  full.drive = host::AsciiUpper(full.drive);
  std::string host_path = WithoutTrailingSlash(drives_.Folder(full.drive));
  for (std::string& component : full.components) {
    if (std::optional<std::string> real = host::FindEntryIgnoringCase(host_path, component)) {
      component = *real;
    }
    host_path += (host_path == "/" ? "" : "/") + component;
  }
  return full.Text();
}

bool WindowsFileSystem::SetCurrentDir(const std::string& directory) {
  std::optional<Place> place = Locate(directory);
  if (!place) return false;
  const host::Resolution& found = place->resolution;
  if (!found.exists) return Fail(found.parent_exists ? kErrorFileNotFound : kErrorPathNotFound);
  if (!found.is_directory) return Fail(kErrorDirectoryName, ENOTDIR);
  place->full.trailing_separator = false;
  current_drive_ = host::AsciiUpper(place->full.drive);
  current_dirs_[current_drive_] = place->full.Text();
  return true;
}

bool WindowsFileSystem::FileExists(const std::string& name) const {
  std::optional<Place> place = Locate(name);
  return place && place->resolution.exists && !place->resolution.is_directory;
}

bool WindowsFileSystem::DirectoryExists(const std::string& name) const {
  std::optional<Place> place = Locate(name);
  return place && place->resolution.exists && place->resolution.is_directory;
}

int WindowsFileSystem::FileGetAttr(const std::string& name) const {
  std::optional<Place> place = Locate(name);
  if (!place || !place->resolution.exists) return -1;
  std::optional<uint8_t> attributes = host::DosAttributesOf(place->resolution.host_path);
  return attributes ? *attributes : -1;
}

bool WindowsFileSystem::DeleteFile(const std::string& name) {
  std::optional<Place> place = Locate(name);
  if (!place) return false;
  const host::Resolution& found = place->resolution;
  if (!found.exists) return Fail(found.parent_exists ? kErrorFileNotFound : kErrorPathNotFound);
  std::optional<uint8_t> attributes = host::DosAttributesOf(found.host_path);
  if (found.is_directory) return Fail(kErrorAccessDenied, EISDIR);
  if (attributes && (*attributes & host::kDosReadOnly)) return Fail(kErrorAccessDenied);
  if (unlink(found.host_path.c_str()) != 0) return FailHost(errno);
  cache_->Removed(found.host_path);
  return true;
}

bool WindowsFileSystem::CreateDir(const std::string& name) {
  std::optional<Place> place = Locate(name);
  if (!place) return false;
  const host::Resolution& found = place->resolution;
  if (found.exists) return Fail(kErrorAlreadyExists);
  if (!found.parent_exists) return Fail(kErrorPathNotFound);
  if (mkdir(found.host_path.c_str(), 0777) != 0) return FailHost(errno);
  cache_->Added(found.host_path);
  return true;
}

}  // namespace winfs
