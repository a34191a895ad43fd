// SPDX-License-Identifier: MIT
// Windows file services over the drive map: drive letters (Z: is the host's root), Windows path
// syntax (backslashes or slashes, "C:\x", "C:x" against C's own current directory, "\x" on the
// current drive, "." and ".."), directory search with Windows patterns and the attribute filter
// of the Pascal run-time's FindFirst, a current directory per drive, and file handles.
//
// Names are case-insensitive (ASCII letters) and case-preserving, and are the host's names in
// UTF-8. One WindowsFileSystem is one process's view: it keeps its own current directories and
// never changes the host process's. sys_utils.h reaches the selected one through free functions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/drive_map.h"
#include "platform/host/host_path.h"

namespace winfs {

// File attributes as the search record carries them.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faAnyFile = 0x3F;

// FileOpen modes: the access in the low bits, a share mode or'ed in (kept for the callers'
// sake; the host does not lock).
inline constexpr int fmOpenRead = 0x00;
inline constexpr int fmOpenWrite = 0x01;
inline constexpr int fmOpenReadWrite = 0x02;
inline constexpr int fmShareCompat = 0x00;
inline constexpr int fmShareExclusive = 0x10;
inline constexpr int fmShareDenyWrite = 0x20;
inline constexpr int fmShareDenyRead = 0x30;
inline constexpr int fmShareDenyNone = 0x40;

// GetFileType: what a handle reaches. Only a disk file has a size and positions to seek to; a
// pipe or a device gives whatever it gives, for as long as it likes.
inline constexpr int kFileTypeUnknown = 0;
inline constexpr int kFileTypeDisk = 1;
inline constexpr int kFileTypeChar = 2;
inline constexpr int kFileTypePipe = 3;

// FileSeek origins.
inline constexpr int kSeekFromBeginning = 0;
inline constexpr int kSeekFromCurrent = 1;
inline constexpr int kSeekFromEnd = 2;

struct FindState;

struct TSearchRec {
  int32_t Time = 0;  // last write, local time, DOS packed: date in the high word, time in the
                     // low word, seconds in two-second steps
  int64_t Size = 0;
  int32_t Attr = 0;
  std::string Name;
  int32_t ExcludeAttr = 0;  // the special attributes the search leaves out
  std::shared_ptr<FindState> FindHandle;
};

class WindowsFileSystem {
 public:
  // The drives of `drives`, and Z: for the host's root unless the map gives Z: a folder. The
  // current directory is `host_directory` on the drive whose folder holds it most closely.
  WindowsFileSystem(host::DriveMap drives, const std::string& host_directory);
  // PC_DRIVES (or its default) and the host process's current directory.
  static std::optional<WindowsFileSystem> FromEnvironment(std::string& error);
  ~WindowsFileSystem();
  WindowsFileSystem(WindowsFileSystem&&) noexcept;
  WindowsFileSystem& operator=(WindowsFileSystem&&) noexcept;

  std::vector<char> Drives() const;  // capitals, in order
  const std::string& DriveFolder(char drive) const;

  // The full path of `name` as written ("C:\REC\1"; the root keeps its backslash, a trailing
  // backslash stays), resolved against the current directories; nothing is looked up.
  std::string ExpandFileName(const std::string& name) const;
  // The same with the names that exist written as on disk ("c:\rec" gives "C:\Rec" when the
  // folder is called Rec); the drive letter in capitals.
  std::string ExpandFileNameCase(const std::string& name) const;
  // Where `name` lies on the host: existing components with their real case, a missing last one
  // as given. Nothing when its drive is not mapped or the name is not valid.
  std::optional<host::Resolution> Resolve(const std::string& name) const;

  std::string GetCurrentDir() const;
  std::string CurrentDirOf(char drive) const;  // the drive's root until one is set
  // Makes an existing directory current (and its drive the current drive); false otherwise,
  // with LastError() 2 (no such directory), 3 (a directory on the way missing), 267 (a file).
  bool SetCurrentDir(const std::string& directory);

  // The search: FindFirst returns 0 and the first entry, or an error: 2 when no name matches,
  // 3 when the directory does not exist, 18 when names match but the filter leaves none out.
  // Normal files (read-only and archive included) always pass the filter; hidden, system and
  // directory entries and volume labels only when `attr` asks for them. Directories other than
  // a drive's root list "." and ".." first; the rest come sorted by name, ignoring case.
  int FindFirst(const std::string& path, int attr, TSearchRec& record);
  int FindNext(TSearchRec& record);  // 0, or 18 when no entry is left
  void FindClose(TSearchRec& record);

  bool FileExists(const std::string& name) const;  // files only, not directories
  bool DirectoryExists(const std::string& name) const;
  int FileGetAttr(const std::string& name) const;  // -1 when missing
  bool DeleteFile(const std::string& name);        // files only; a read-only one is refused
  bool CreateDir(const std::string& name);

  // Handles are greater than 0; -1 reports a failure, with the reason in LastError(). Opening
  // never waits, not even for the writer of a pipe.
  int FileOpen(const std::string& name, int mode);
  int FileCreate(const std::string& name);  // empties an existing file; read and write access
  int FileRead(int handle, void* buffer, int count);
  int FileWrite(int handle, const void* buffer, int count);
  int64_t FileSeek(int handle, int64_t offset, int origin);
  int64_t GetFileSize(int handle);
  int GetFileType(int handle);  // kFileTypeDisk only for a regular file
  bool FileFlush(int handle);   // true once what was written is on the disk
  // What became of one file of FileFlushEach: stored, or why not in the host's words.
  struct FlushOutcome {
    bool stored = false;
    std::string reason;
  };
  // Stores the files of `handles` and nothing else of their volume, so that another program's
  // unwritten data never holds the caller up: one request, the disk asked to write every file
  // before the first wait, so that a batch waits for the disk about once rather than once per
  // file. The outcomes are in the order of `handles`; a write-back failure fails only its file.
  std::vector<FlushOutcome> FileFlushEach(const std::vector<int>& handles);
  // How many times the disk was asked to store what was written (either flush above).
  int FlushesAsked() const { return flushes_asked_; }
  // False when the file could not be closed cleanly: what was written may not all be stored.
  bool FileClose(int handle);

  // Files that are never written through a name's link and never seen half written (see
  // file_replace.cpp). A new file in the folder of `name`, under a name of its own that no entry
  // had; its full name goes to `temporary`.
  int FileCreateTemporary(const std::string& name, std::string& temporary);
  // Gives the file `from` the name `to` in one step, replacing a file or a link of that name;
  // a directory or a read-only file there is refused (5).
  bool MoveFileReplacing(const std::string& from, const std::string& to);
  // As FileCreate, but whatever had the name (a file with other names, a link, a pipe) is
  // replaced by a new, empty file instead of being emptied or written through.
  int FileCreateFresh(const std::string& name);

  // The reason for the last failure (the operating system's error numbers).
  int LastError() const { return last_error_; }
  // The same in the host's words ("No space left on device"), for messages to the operator.
  std::string LastErrorMessage() const;
  // The access that Reset gives typed files (fmOpenReadWrite unless changed).
  int FileMode() const { return file_mode_; }
  void SetFileMode(int mode) { file_mode_ = mode; }

 private:
  struct Place;
  std::optional<Place> Locate(const std::string& name) const;
  // `host_errno` is the host's reason where the host gave one; without it the reason is the
  // host's usual one for `error`.
  bool Fail(int error, int host_errno = 0) const;
  bool FailHost(int host_errno) const;
  // Asks the disk to store what was written, the way `store` asks it of the handle's descriptor.
  bool Store(int handle, int (*store)(int descriptor));
  int Adopt(int descriptor);
  int FindMatching(TSearchRec& record, bool first);

  host::DriveMap drives_;
  char current_drive_ = 'C';
  std::map<char, std::string> current_dirs_;  // per drive letter (capital), full Windows paths
  mutable std::unique_ptr<host::FolderCache> cache_;
  std::map<int, int> open_files_;  // handle -> host descriptor
  int next_handle_ = 4;
  int next_temporary_ = 0;
  int flushes_asked_ = 0;
  mutable int last_error_ = 0;
  mutable int last_errno_ = 0;
  int file_mode_ = 2;
};

}  // namespace winfs
