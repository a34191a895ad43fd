// SPDX-License-Identifier: MIT
// Files by handle: INT 21h 3Ch (create), 5Bh (create new), 40h (write), 3Eh (close); by name: 41h
// (erase) and 4301h (set attributes).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/private/dos_path.h"
#include "platform/dos/private/kernel_state.h"
#include "platform/host/dos_attributes.h"
#include "platform/pc/cost_model.h"

namespace dos {
namespace {

constexpr uint16_t kStandardInput = 0;
constexpr uint16_t kStandardOutput = 1;
constexpr uint16_t kStandardError = 2;

int CreateErrorOf(int host_errno) {
  switch (host_errno) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EEXIST:
      return kFileExists;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    // A disk with no room for another entry is as full as one that takes no more bytes.
    case ENOSPC:
    case EDQUOT:
      return kDiskWriteError;
    default:  // a read-only medium, no permission
      return kAccessDenied;
  }
}

// Why the folder of `host_path` could not be used, in the host's words: missing, a file in the
// way, a link loop, no permission.
int FolderErrno(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : host_path.substr(0, slash);
  int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  close(fd);
  return ENOENT;
}

int WriteErrorOf(int host_errno) {
  switch (host_errno) {
    case EBADF:
      return kInvalidHandle;
    case EACCES:
    case EPERM:
      return kAccessDenied;
    default:  // ENOSPC, EDQUOT, EFBIG, EIO: the disk took no more
      return kDiskWriteError;
  }
}

OpenFile* FileOf(Kernel::State& state, uint16_t handle) {
  if (handle < kStandardHandles || handle >= kHandleCount) return nullptr;
  OpenFile& file = state.handles[handle];
  return file.fd >= 0 ? &file : nullptr;
}

int FreeHandle(const Kernel::State& state) {
  for (int handle = kStandardHandles; handle < kHandleCount; ++handle) {
    if (state.handles[handle].fd < 0) return handle;
  }
  return -1;
}

bool IsReadOnly(const std::string& host_path) {
  std::optional<uint8_t> attributes = host::DosAttributesOf(host_path);
  return attributes && (*attributes & host::kDosReadOnly);
}

// What fits of `count` bytes on the file's drive when its free space is counted.
size_t Allowance(Kernel::State& state, const OpenFile& file, size_t count) {
  auto free = state.options.disk_free_bytes.find(file.drive);
  if (free == state.options.disk_free_bytes.end()) return count;
  return size_t(std::min<uint64_t>(count, free->second));
}

int WriteToFile(Kernel::State& state, OpenFile& file, const uint8_t* data, size_t count) {
  // The entry's size grows with the write; another file's writes change no answer.
  if (state.remembered.valid && state.remembered.host_path == file.host_path) {
    ForgetRememberedSearch(state);
  }
  size_t allowed = Allowance(state, file, count);
  size_t written = 0;
  int host_errno = 0;
  while (written < allowed) {
    ssize_t n = write(file.fd, data + written, allowed - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      host_errno = n < 0 ? errno : ENOSPC;
      break;
    }
    written += size_t(n);
  }
  auto free = state.options.disk_free_bytes.find(file.drive);
  if (free != state.options.disk_free_bytes.end()) free->second -= written;
  // Counted free space that runs out is a full disk, and the host would say so in its words.
  if (host_errno == 0 && written < count) host_errno = ENOSPC;
  int error = host_errno != 0 ? WriteErrorOf(host_errno) : kOk;
  NoteFault(state, error, file.host_path, host_errno);
  return error;
}

int WriteToHandle(Kernel::State& state, uint16_t handle, const void* data, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (handle == kStandardInput || handle == kStandardOutput || handle == kStandardError) {
    const auto& sink =
        handle == kStandardError ? state.options.standard_error : state.options.standard_output;
    if (sink && count > 0) sink(std::string_view(reinterpret_cast<const char*>(bytes), count));
    return kOk;
  }
  if (handle < kStandardHandles) return kOk;  // AUX and PRN: nothing is attached
  OpenFile* file = FileOf(state, handle);
  if (!file) return kInvalidHandle;
  return WriteToFile(state, *file, bytes, count);
}

int64_t WriteCostNs(uint16_t handle, size_t count) {
  if (handle < kStandardHandles) return pc::cost::kDosCallNs;
  return pc::cost::kDosWriteNs + int64_t(count) * pc::cost::kDosWriteByteNs;
}

}  // namespace

namespace {

void TellFile(const Kernel::State& state, FileNotice::Kind kind, const OpenFile& file,
              uint64_t bytes) {
  if (state.options.file_observer) state.options.file_observer({kind, file.dos_path, bytes});
}

// A by-name service that failed, told with the error the program gets; returns that error.
int TellFailure(Kernel::State& state, FileNotice::Kind kind, std::string_view dos_path, int error,
                const std::string& host_path, int host_errno) {
  NoteFault(state, error, host_path, host_errno);
  if (state.options.file_observer) {
    state.options.file_observer({kind, dos_path, 0, error, host_errno});
  }
  return error;
}

std::string EntryDosPath(const SplitPath& split, const std::string& name) {
  return DosDirText(split.dir) + (split.dir.names.empty() ? "" : "\\") + name;
}

uint64_t SizeOf(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 ? uint64_t(status.st_size) : 0;
}

}  // namespace

int CloseOpenFile(Kernel::State& state, OpenFile& file) {
  ForgetRememberedSearch(state);
  StampFile(state, file.fd);
  uint64_t bytes = SizeOf(file.fd);
  int result = close(file.fd) == 0 || errno == EINTR ? kOk : kDiskWriteError;
  NoteFault(state, result, file.host_path, result == kOk ? 0 : errno);
  TellFile(state, FileNotice::Kind::kClosed, file, bytes);
  file = OpenFile{};
  return result;
}

namespace {

int Create(std::string_view path, uint16_t& handle, bool replace) {
  Kernel::State& state = EnterDos(pc::cost::kDosCreateNs);
  ForgetRememberedSearch(state);
  constexpr FileNotice::Kind kFailed = FileNotice::Kind::kCreateFailed;
  SplitPath split;
  if (SplitDosPath(state, path, split) != kOk) {
    return TellFailure(state, kFailed, path, kPathNotFound, "", 0);
  }
  std::optional<std::string> name = CanonicalName(split.last);
  if (!name) return TellFailure(state, kFailed, path, kPathNotFound, "", 0);
  std::string dos_path = EntryDosPath(split, *name);
  int free_handle = FreeHandle(state);
  if (free_handle < 0) return TellFailure(state, kFailed, dos_path, kTooManyOpenFiles, "", 0);
  host::Resolution target = ResolveOnHost(state, split.dir, &*name);
  if (!target.parent_exists) {
    return TellFailure(state, kFailed, dos_path, kPathNotFound, target.host_path,
                       FolderErrno(target.host_path));
  }
  if (target.exists && !replace) {
    return TellFailure(state, kFailed, dos_path, kFileExists, target.host_path, EEXIST);
  }
  if (target.exists && (target.is_directory || IsReadOnly(target.host_path))) {
    return TellFailure(state, kFailed, dos_path, kAccessDenied, target.host_path,
                       target.is_directory ? EISDIR : EACCES);
  }
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
  int fd = open(target.host_path.c_str(), flags, 0666);
  if (fd < 0) {
    int host_errno = errno;
    return TellFailure(state, kFailed, dos_path, CreateErrorOf(host_errno), target.host_path,
                       host_errno);
  }
  NoteFault(state, kOk, target.host_path, 0);
  state.folders.Added(target.host_path);
  // DOS gives a created file exactly the archive attribute: hidden or system bits of the file
  // it replaces are gone.
  host::StoreDosAttributes(target.host_path, host::kDosArchive);
  StampFile(state, fd);
  state.handles[free_handle] = OpenFile{fd, split.dir.drive, target.host_path, dos_path};
  TellFile(state, FileNotice::Kind::kCreated, state.handles[free_handle], 0);
  handle = uint16_t(free_handle);
  return kOk;
}

}  // namespace

int CreateFile(std::string_view path, uint16_t& handle) { return Create(path, handle, true); }

int CreateNewFile(std::string_view path, uint16_t& handle) { return Create(path, handle, false); }

int WriteFile(uint16_t handle, const void* data, uint16_t count) {
  Kernel::State& state = EnterDos(WriteCostNs(handle, count));
  return WriteToHandle(state, handle, data, count);
}

int WriteHandle(uint16_t handle, std::string_view text) {
  Kernel::State& state = EnterDos(WriteCostNs(handle, text.size()));
  return WriteToHandle(state, handle, text.data(), text.size());
}

int CloseFile(uint16_t handle) {
  Kernel::State& state = EnterDos(pc::cost::kDosCloseNs);
  if (handle < kStandardHandles) return kOk;
  OpenFile* file = FileOf(state, handle);
  if (!file) return kInvalidHandle;
  return CloseOpenFile(state, *file);
}

namespace {

// The existing entry a by-name service (erase, set attributes) works on; kOk or the DOS error.
int ExistingEntry(Kernel::State& state, std::string_view path, host::Resolution& target) {
  SplitPath split;
  if (SplitDosPath(state, path, split) != kOk || split.last.empty()) return kPathNotFound;
  std::optional<std::string> name = CanonicalName(split.last);
  if (!name) return kFileNotFound;
  target = ResolveOnHost(state, split.dir, &*name);
  if (!target.parent_exists) return kPathNotFound;
  return target.exists ? kOk : kFileNotFound;
}

}  // namespace

int EraseFile(std::string_view path) {
  Kernel::State& state = EnterDos(pc::cost::kDosEraseNs);
  ForgetRememberedSearch(state);
  host::Resolution target;
  if (int error = ExistingEntry(state, path, target); error != kOk) return error;
  constexpr FileNotice::Kind kFailed = FileNotice::Kind::kEraseFailed;
  if (target.is_directory || IsReadOnly(target.host_path)) {
    return TellFailure(state, kFailed, path, kAccessDenied, target.host_path,
                       target.is_directory ? EISDIR : EACCES);
  }
  if (unlink(target.host_path.c_str()) != 0) {
    int host_errno = errno;
    return TellFailure(state, kFailed, path, host_errno == ENOENT ? kFileNotFound : kAccessDenied,
                       target.host_path, host_errno);
  }
  state.folders.Removed(target.host_path);
  if (state.options.file_observer) state.options.file_observer({FileNotice::Kind::kErased, path});
  return kOk;
}

int SetFileAttr(std::string_view path, uint8_t attr) {
  Kernel::State& state = EnterDos(pc::cost::kDosCallNs);
  ForgetRememberedSearch(state);
  if (attr & (kAttrVolumeId | kAttrDirectory)) return kAccessDenied;
  host::Resolution target;
  if (int error = ExistingEntry(state, path, target); error != kOk) return error;
  if (target.is_directory) return kAccessDenied;
  host::StoreDosAttributes(target.host_path, attr);
  state.folders.Changed(target.host_path);
  // The read-only bit is the owner's write permission: a file of another owner keeps it.
  bool read_only_wanted = attr & kAttrReadOnly;
  return IsReadOnly(target.host_path) == read_only_wanted ? kOk : kAccessDenied;
}

}  // namespace dos
