// SPDX-License-Identifier: MIT
// Drives and directories: INT 21h 19h (current drive), 47h (current directory), 3Bh (change
// directory, with 0Eh for a drive letter as ChDir does it) and 39h (make directory); the free
// space of a drive as 36h would tell it.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/private/dos_path.h"
#include "platform/dos/private/kernel_state.h"
#include "platform/pc/cost_model.h"

namespace dos {

uint8_t GetCurrentDrive() { return uint8_t(EnterDos(pc::cost::kDosCallNs).current_drive - 'A'); }

int GetCurrentDir(uint8_t drive, std::string& path) {
  Kernel::State& state = EnterDos(pc::cost::kDosCallNs);
  if (drive > 26) return kInvalidDrive;
  char letter = drive == 0 ? state.current_drive : char('A' + drive - 1);
  if (!state.options.drives.Mapped(letter)) return kInvalidDrive;
  path = DosDirText(DosDir{letter, state.current_dirs[letter - 'A']});
  return kOk;
}

int ChangeDir(std::string_view path) {
  Kernel::State& state = EnterDos(pc::cost::kDosChangeDirNs);
  ForgetRememberedSearch(state);
  if (path.empty()) return kPathNotFound;
  DosDir dir;
  bool drive_given = false;
  int error = ParseDirPath(state, path, dir, &drive_given);
  if (error == kInvalidDrive) return drive_given ? kInvalidDrive : kPathNotFound;
  // The drive changes first and stays changed when the directory then turns out to be missing.
  if (drive_given) state.current_drive = dir.drive;
  if (error != kOk) return error;
  if (path.size() == 2 && drive_given) return kOk;
  host::Resolution found = ResolveOnHost(state, dir);
  if (!found.exists || !found.is_directory) return kPathNotFound;
  state.current_dirs[dir.drive - 'A'] = std::move(dir.names);
  return kOk;
}

namespace {

void TellFolderMade(const Kernel::State& state, const std::string& dos_path) {
  if (state.options.file_observer) {
    state.options.file_observer({FileNotice::Kind::kFolderMade, dos_path});
  }
}

// A drive is a host folder, and a host folder can be taken away under a running program, which
// DOS never expected of a disk: the folder is made again, so that the program's own remedy for
// a missing directory, making it, works on this drive too.
bool RemakeDriveFolder(Kernel::State& state, char drive) {
  const std::string& folder = state.options.drives.Folder(drive);
  struct stat status {};
  if (stat(folder.c_str(), &status) == 0) return false;
  state.prepared[drive - 'A'] = false;
  if (!PrepareDrive(state, drive)) return false;
  state.folders.Forget();
  TellFolderMade(state, DosDirText(DosDir{drive, {}}));
  return true;
}

}  // namespace

int MakeDir(std::string_view path) {
  Kernel::State& state = EnterDos(pc::cost::kDosMakeDirNs);
  ForgetRememberedSearch(state);
  SplitPath split;
  if (SplitDosPath(state, path, split) != kOk) return kPathNotFound;
  std::optional<std::string> name = CanonicalName(split.last);
  if (!name) return kPathNotFound;
  host::Resolution target = ResolveOnHost(state, split.dir, &*name);
  if (!target.parent_exists && split.dir.names.empty() &&
      RemakeDriveFolder(state, split.dir.drive)) {
    target = ResolveOnHost(state, split.dir, &*name);
  }
  if (!target.parent_exists) return kPathNotFound;
  if (target.exists) return kAccessDenied;
  if (mkdir(target.host_path.c_str(), 0777) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : kAccessDenied;
  }
  state.folders.Added(target.host_path);
  StampPath(state, target.host_path);
  TellFolderMade(state, DosDirText(split.dir) + (split.dir.names.empty() ? "" : "\\") + *name);
  return kOk;
}

std::optional<uint64_t> Kernel::DiskFreeBytes(char letter) const {
  const KernelOptions& options = state_->options;
  auto counted = options.disk_free_bytes.find(letter);
  if (counted != options.disk_free_bytes.end()) return counted->second;
  if (!options.drives.Mapped(letter)) return std::nullopt;
  struct statvfs file_system {};
  if (statvfs(options.drives.Folder(letter).c_str(), &file_system) != 0) return std::nullopt;
  return uint64_t(file_system.f_bavail) * file_system.f_frsize;
}

}  // namespace dos
