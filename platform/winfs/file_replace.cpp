// SPDX-License-Identifier: MIT
// Files that replace what had their name. A program that writes a file under a fixed name in a
// folder others may write (the viewer's temporary WAV file in its start directory, an export
// folder) must not write through whatever it finds there: a link planted under that name would
// turn any file the user may write into the program's output, and a second name of another file
// would empty that file. So the new content goes into a file of its own, created where no entry
// was, and that file then takes the name in one rename, which replaces the entry (a link
// itself, not what it points to). Until the rename the old file is whole, so a writer that fails
// half way leaves nothing half written under the name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/dos_attributes.h"
#include "platform/winfs/file_system.h"
#include "platform/winfs/in_out_error.h"
#include "platform/winfs/private/host_errors.h"
#include "platform/winfs/private/place.h"
#include "platform/winfs/temporary_name.h"

namespace winfs {
namespace {

// Names in use by other processes or earlier runs are passed over; this many in a row means
// something else is wrong with the folder.
constexpr int kTemporaryNameAttempts = 100;

std::string FolderOf(const std::string& host_path) {
  size_t cut = host_path.rfind('/');
  return cut == std::string::npos ? "." : host_path.substr(0, cut);
}

}  // namespace

int WindowsFileSystem::FileCreateTemporary(const std::string& name, std::string& temporary) {
  std::optional<Place> place = Locate(name);
  if (!place) return -1;
  if (place->full.components.empty()) return Fail(kErrorAccessDenied, EISDIR), -1;
  if (!place->resolution.parent_exists) return Fail(kErrorPathNotFound), -1;
  const std::string folder = FolderOf(place->resolution.host_path);
  FullPath full = place->full;
  const std::string last = full.components.back();
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    full.components.back() =
        TemporaryNameFor(last, static_cast<unsigned long>(getpid()), unsigned(next_temporary_++));
    std::string host_path = folder + "/" + full.components.back();
    // O_EXCL creates only where no entry was, and so never through a link.
    int descriptor =
        open(host_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == EEXIST) continue;
    if (descriptor < 0) return FailHost(errno), -1;
    cache_->Added(host_path);
    full.trailing_separator = false;
    temporary = full.Text();
    return Adopt(descriptor);
  }
  return FailHost(EEXIST), -1;
}

// As the system's move with replacing: a directory or a read-only file under the new name is
// refused. The entry under the new name is looked at itself, not where a link leads.
bool WindowsFileSystem::MoveFileReplacing(const std::string& from, const std::string& to) {
  std::optional<Place> source = Locate(from);
  if (!source) return false;
  if (!source->resolution.exists) {
    return Fail(source->resolution.parent_exists ? kErrorFileNotFound : kErrorPathNotFound);
  }
  if (source->resolution.is_directory) return Fail(kErrorAccessDenied, EISDIR);
  std::optional<Place> target = Locate(to);
  if (!target) return false;
  if (target->full.components.empty()) return Fail(kErrorAccessDenied, EISDIR);
  if (!target->resolution.parent_exists) return Fail(kErrorPathNotFound);
  const std::string& target_path = target->resolution.host_path;
  struct stat entry;
  if (lstat(target_path.c_str(), &entry) == 0) {
    if (S_ISDIR(entry.st_mode)) return Fail(kErrorAccessDenied, EISDIR);
    std::optional<uint8_t> attributes = host::DosAttributesOf(target_path);
    if (S_ISREG(entry.st_mode) && attributes && (*attributes & host::kDosReadOnly)) {
      return Fail(kErrorAccessDenied);
    }
  }
  if (rename(source->resolution.host_path.c_str(), target_path.c_str()) != 0) {
    return FailHost(errno);
  }
  cache_->Removed(source->resolution.host_path);
  cache_->Added(target_path);
  return true;
}

int WindowsFileSystem::FileCreateFresh(const std::string& name) {
  std::string temporary;
  int handle = FileCreateTemporary(name, temporary);
  if (handle < 0) return -1;
  if (MoveFileReplacing(temporary, name)) return handle;
  const int error = last_error_;
  const int host_errno = last_errno_;
  FileClose(handle);
  DeleteFile(temporary);
  return Fail(error, host_errno), -1;
}

}  // namespace winfs
