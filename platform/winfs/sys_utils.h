// SPDX-License-Identifier: MIT
// The Windows file services as the viewer calls them, free functions on the selected
// WindowsFileSystem (one per process, chosen by the program or a test).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/winfs/file_system.h"
#include "platform/winfs/in_out_error.h"

namespace winfs {

// Selects the file system the free functions work on (nullptr: none).
void Select(WindowsFileSystem* file_system);
// The selected one; std::logic_error when none is.
WindowsFileSystem& Selected();
WindowsFileSystem* SelectedOrNull();

// Selects a file system for as long as it lives and then the one selected before.
class ScopedSelection {
 public:
  explicit ScopedSelection(WindowsFileSystem& file_system);
  ~ScopedSelection();
  ScopedSelection(const ScopedSelection&) = delete;
  ScopedSelection& operator=(const ScopedSelection&) = delete;

 private:
  WindowsFileSystem* previous_;
};

int FindFirst(const std::string& path, int attr, TSearchRec& record);
int FindNext(TSearchRec& record);
void FindClose(TSearchRec& record);
// FindFirst, FindNext and FindClose in one: `found` sees each match in the order of the search.
void ForEachMatch(const std::string& path, int attr,
                  const std::function<void(const TSearchRec&)>& found);
std::string GetCurrentDir();
// False for an empty path, as for one that names no directory.
bool SetCurrentDir(const std::string& directory);
// As the run-time's ChDir with I/O checks on: EInOutError when it fails.
void ChDir(const std::string& directory);
std::string ExpandFileName(const std::string& name);
std::string ExpandFileNameCase(const std::string& name);
bool FileExists(const std::string& name);
bool DirectoryExists(const std::string& name);
int FileGetAttr(const std::string& name);
bool DeleteFile(const std::string& name);
bool CreateDir(const std::string& name);
int FileOpen(const std::string& name, int mode);
int FileCreate(const std::string& name);
int FileRead(int handle, void* buffer, int count);
int FileWrite(int handle, const void* buffer, int count);
int64_t FileSeek(int handle, int64_t offset, int origin);
int64_t GetFileSize(int handle);
int GetFileType(int handle);
bool FileFlush(int handle);
std::vector<WindowsFileSystem::FlushOutcome> FileFlushEach(const std::vector<int>& handles);
bool FileClose(int handle);
int FileCreateTemporary(const std::string& name, std::string& temporary);
bool MoveFileReplacing(const std::string& from, const std::string& to);
int FileCreateFresh(const std::string& name);
int GetLastError();
std::string LastErrorMessage();

}  // namespace winfs
