// SPDX-License-Identifier: MIT
// Handle-based file input and output. A handle is this layer's own number (a multiple of four,
// as the system's handles are), never the host's descriptor, so a program cannot reach host
// files it did not open here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/host/dos_attributes.h"
#include "platform/winfs/file_system.h"
#include "platform/winfs/in_out_error.h"
#include "platform/winfs/private/host_errors.h"
#include "platform/winfs/private/place.h"

namespace winfs {
namespace {

constexpr int kAccessBits = 0x03;
constexpr int kErrorInvalidAccess = 12;
constexpr int kHandleStep = 4;
constexpr int kErrorNegativeSeek = 131;
// Files of a batch whose flushes wait at once.
constexpr size_t kFlushWaiters = 8;

bool ReadOnlyOnDos(const std::string& host_path) {
  std::optional<uint8_t> attributes = host::DosAttributesOf(host_path);
  return attributes && (*attributes & host::kDosReadOnly);
}

}  // namespace

int ErrnoOfError(int error) {
  switch (error) {
    case kErrorFileNotFound:
    case kErrorPathNotFound:
      return ENOENT;
    case kErrorTooManyOpenFiles:
      return EMFILE;
    case kErrorAccessDenied:
      return EACCES;
    case kErrorInvalidHandle:
      return EBADF;
    case kErrorInvalidAccess:
    case kErrorNegativeSeek:
      return EINVAL;
    case kErrorDiskFull:
      return ENOSPC;
    case kErrorDirectoryName:
      return ENOTDIR;
    default:
      return 0;
  }
}

int ErrorOfErrno(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    default:  // EBADF too: a handle of this layer is valid, only not open for that access
      return kErrorAccessDenied;
  }
}

// The read-only attribute is honoured here, not left to the host: a process running with the
// rights to write anything would otherwise write into files the attribute protects.
int WindowsFileSystem::FileOpen(const std::string& name, int mode) {
  const int access = mode & kAccessBits;
  if (access == kAccessBits) return Fail(kErrorInvalidAccess), -1;
  std::optional<Place> place = Locate(name);
  if (!place) return -1;
  const host::Resolution& found = place->resolution;
  if (!found.exists) {
    return Fail(found.parent_exists ? kErrorFileNotFound : kErrorPathNotFound), -1;
  }
  if (found.is_directory) return Fail(kErrorAccessDenied, EISDIR), -1;
  if (access != fmOpenRead && ReadOnlyOnDos(found.host_path)) return Fail(kErrorAccessDenied), -1;
  const int flags = access == fmOpenRead ? O_RDONLY : access == fmOpenWrite ? O_WRONLY : O_RDWR;
  // A pipe without a writer would hold the open for ever; the caller asks GetFileType whether
  // it wants what it got. Reads and writes block as usual once the file is open.
  int descriptor = open(found.host_path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return FailHost(errno), -1;
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return Adopt(descriptor);
}

int WindowsFileSystem::Adopt(int descriptor) {
  int handle = next_handle_;
  next_handle_ += kHandleStep;
  open_files_[handle] = descriptor;
  return handle;
}

int WindowsFileSystem::FileCreate(const std::string& name) {
  std::optional<Place> place = Locate(name);
  if (!place) return -1;
  const host::Resolution& found = place->resolution;
  if (!found.parent_exists) return Fail(kErrorPathNotFound), -1;
  if (found.exists && found.is_directory) return Fail(kErrorAccessDenied, EISDIR), -1;
  if (found.exists && ReadOnlyOnDos(found.host_path)) return Fail(kErrorAccessDenied), -1;
  int descriptor = open(found.host_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) return FailHost(errno), -1;
  cache_->Added(found.host_path);
  return Adopt(descriptor);
}

int WindowsFileSystem::FileRead(int handle, void* buffer, int count) {
  auto it = open_files_.find(handle);
  if (it == open_files_.end() || count < 0) return Fail(kErrorInvalidHandle), -1;
  auto* bytes = static_cast<char*>(buffer);
  int done = 0;
  while (done < count) {
    ssize_t got = read(it->second, bytes + done, static_cast<size_t>(count - done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return done > 0 ? done : (FailHost(errno), -1);
    if (got == 0) break;
    done += static_cast<int>(got);
  }
  return done;
}

int WindowsFileSystem::FileWrite(int handle, const void* buffer, int count) {
  auto it = open_files_.find(handle);
  if (it == open_files_.end() || count < 0) return Fail(kErrorInvalidHandle), -1;
  const auto* bytes = static_cast<const char*>(buffer);
  int done = 0;
  while (done < count) {
    ssize_t put = write(it->second, bytes + done, static_cast<size_t>(count - done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return done > 0 ? done : (FailHost(errno), -1);
    done += static_cast<int>(put);
  }
  return done;
}

int64_t WindowsFileSystem::FileSeek(int handle, int64_t offset, int origin) {
  auto it = open_files_.find(handle);
  if (it == open_files_.end()) return Fail(kErrorInvalidHandle), -1;
  const int whence = origin == kSeekFromBeginning ? SEEK_SET
                     : origin == kSeekFromCurrent ? SEEK_CUR
                     : origin == kSeekFromEnd     ? SEEK_END
                                                  : -1;
  if (whence < 0) return Fail(kErrorInvalidAccess), -1;
  off_t at = lseek(it->second, static_cast<off_t>(offset), whence);
  if (at < 0) return (errno == EINVAL ? Fail(kErrorNegativeSeek, EINVAL) : FailHost(errno)), -1;
  return at;
}

int64_t WindowsFileSystem::GetFileSize(int handle) {
  auto it = open_files_.find(handle);
  if (it == open_files_.end()) return Fail(kErrorInvalidHandle), -1;
  struct stat st;
  if (fstat(it->second, &st) != 0) return FailHost(errno), -1;
  return st.st_size;
}

int WindowsFileSystem::GetFileType(int handle) {
  auto it = open_files_.find(handle);
  if (it == open_files_.end()) return Fail(kErrorInvalidHandle), kFileTypeUnknown;
  struct stat st;
  if (fstat(it->second, &st) != 0) return FailHost(errno), kFileTypeUnknown;
  if (S_ISREG(st.st_mode)) return kFileTypeDisk;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return kFileTypeChar;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return kFileTypePipe;
  return kFileTypeUnknown;
}

bool WindowsFileSystem::FileFlush(int handle) { return Store(handle, &fsync); }

// The first pass only starts the write-back of each file, so that the disk has all of them in
// hand before anything waits. fdatasync also stores the size, which the data cannot be read back
// without, and ends with a flush of the disk's own cache: waits of several files at once share
// one flush, where one file after another would wait for one each. A failure is the host's for
// that file alone.
std::vector<WindowsFileSystem::FlushOutcome> WindowsFileSystem::FileFlushEach(
    const std::vector<int>& handles) {
  std::vector<FlushOutcome> outcomes(handles.size());
  std::vector<int> descriptors(handles.size(), -1);
  for (size_t i = 0; i < handles.size(); ++i) {
    auto it = open_files_.find(handles[i]);
    if (it == open_files_.end()) {
      outcomes[i].reason = std::generic_category().message(EBADF);
      continue;
    }
    descriptors[i] = it->second;
    sync_file_range(descriptors[i], 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  if (handles.empty()) return outcomes;
  ++flushes_asked_;
  std::atomic<size_t> next{0};
  auto store = [&] {
    for (size_t i = next++; i < handles.size(); i = next++) {
      if (descriptors[i] < 0) continue;
      outcomes[i].stored = fdatasync(descriptors[i]) == 0;
      if (!outcomes[i].stored) outcomes[i].reason = std::generic_category().message(errno);
    }
  };
  std::vector<std::thread> waiters;
  for (size_t i = 1; i < std::min(handles.size(), kFlushWaiters); ++i) waiters.emplace_back(store);
  store();
  for (std::thread& waiter : waiters) waiter.join();
  return outcomes;
}

bool WindowsFileSystem::Store(int handle, int (*store)(int descriptor)) {
  auto it = open_files_.find(handle);
  if (it == open_files_.end()) return Fail(kErrorInvalidHandle);
  ++flushes_asked_;
  if (store(it->second) != 0) return FailHost(errno);
  return true;
}

// A file system may report a failed write-back only here (NFS, a full thin volume); the handle
// is gone either way, as the host's descriptor is.
bool WindowsFileSystem::FileClose(int handle) {
  auto it = open_files_.find(handle);
  if (it == open_files_.end()) return Fail(kErrorInvalidHandle);
  int closed = close(it->second);
  int reason = errno;
  open_files_.erase(it);
  if (closed != 0 && reason != EINTR) return FailHost(reason);
  return true;
}

}  // namespace winfs
