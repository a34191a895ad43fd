// SPDX-License-Identifier: MIT
// What the viewer takes from the Windows file services: handle I/O with handles greater than 0
// while open and -1 for a failed open, the directory search, the current directory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace viewer::files {

inline constexpr uint32_t kReadOnly = 0x01;
inline constexpr uint32_t kHidden = 0x02;
inline constexpr uint32_t kSystem = 0x04;
inline constexpr uint32_t kVolumeLabel = 0x08;
inline constexpr uint32_t kDirectory = 0x10;
inline constexpr uint32_t kArchive = 0x20;

int32_t OpenForReading(const std::string& path);
int32_t OpenForReadingAndWriting(const std::string& path);
// An existing file is emptied.
int32_t Create(const std::string& path);
// A new, empty file under `path` that replaces whatever had that name (a link, a second name
// of another file) instead of writing through it.
int32_t CreateFresh(const std::string& path);
// A new file in the folder of `path` under a name of its own (in `temporary`), to take the
// name `path` with Replace once it is complete.
int32_t CreateBeside(const std::string& path, std::string& temporary);
bool Replace(const std::string& from, const std::string& to);
// Bytes read or written; -1 on an error.
int32_t Read(int32_t handle, uint8_t* buffer, int32_t count);
int32_t Write(int32_t handle, const uint8_t* buffer, int32_t count);
// From the start of the file; the new position, or -1.
int64_t Seek(int32_t handle, int64_t offset);
int64_t Size(int32_t handle);
// A file on a disk, with a size and positions: not a pipe or a device.
bool IsDiskFile(int32_t handle);
// True once what was written is stored on the disk.
bool Flush(int32_t handle);
// False when the close reported that what was written may not all be stored.
bool Close(int32_t handle);
// Why the last call failed, in the host's words ("No space left on device").
std::string LastErrorMessage();

// The settings file's block I/O, which reports a failure as the run-time's input/output error
// (an exception carrying its message).
void ReadBlock(int32_t handle, uint8_t* buffer, int32_t count);
void WriteBlock(int32_t handle, const uint8_t* buffer, int32_t count);

bool Exists(const std::string& path);
bool Delete(const std::string& path);

std::string CurrentDirectory();
bool SetCurrentDirectory(const std::string& path);
std::string ExpandFileName(const std::string& name);

struct Found {
  std::string name;
  uint32_t attributes = 0;
  uint32_t dos_date_time = 0;  // last write, local time, two-second steps
  int64_t size = 0;
};
// Entries of the current directory matching `pattern`, with hidden, system, directory and
// volume-label entries only where `attributes` asks for them, in the order the search returns.
void Find(const std::string& pattern, uint32_t attributes,
          const std::function<void(const Found&)>& found);

}  // namespace viewer::files
