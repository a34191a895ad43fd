// SPDX-License-Identifier: MIT
#include "platform/winfs/sys_utils.h"

#include <stdexcept>

namespace winfs {
namespace {

// The one selector of the platform: which process view the free functions serve, as the
// emulated PC has its current machine.
WindowsFileSystem*& Selection() {
  static WindowsFileSystem* selected = nullptr;
  return selected;
}

}  // namespace

void Select(WindowsFileSystem* file_system) { Selection() = file_system; }

WindowsFileSystem& Selected() {
  if (!Selection()) throw std::logic_error("no Windows file system is selected");
  return *Selection();
}

WindowsFileSystem* SelectedOrNull() { return Selection(); }

ScopedSelection::ScopedSelection(WindowsFileSystem& file_system) : previous_(Selection()) {
  Select(&file_system);
}

ScopedSelection::~ScopedSelection() { Select(previous_); }

int FindFirst(const std::string& path, int attr, TSearchRec& record) {
  return Selected().FindFirst(path, attr, record);
}
int FindNext(TSearchRec& record) { return Selected().FindNext(record); }
void FindClose(TSearchRec& record) { Selected().FindClose(record); }
void ForEachMatch(const std::string& path, int attr,
                  const std::function<void(const TSearchRec&)>& found) {
  TSearchRec record;
  if (FindFirst(path, attr, record) != 0) return;
  do {
    found(record);
  } while (FindNext(record) == 0);
  FindClose(record);
}
std::string GetCurrentDir() { return Selected().GetCurrentDir(); }
bool SetCurrentDir(const std::string& directory) {
  return !directory.empty() && Selected().SetCurrentDir(directory);
}
void ChDir(const std::string& directory) {
  if (!Selected().SetCurrentDir(directory)) throw EInOutError(Selected().LastError());
}
std::string ExpandFileName(const std::string& name) { return Selected().ExpandFileName(name); }
std::string ExpandFileNameCase(const std::string& name) {
  return Selected().ExpandFileNameCase(name);
}
bool FileExists(const std::string& name) { return Selected().FileExists(name); }
bool DirectoryExists(const std::string& name) { return Selected().DirectoryExists(name); }
int FileGetAttr(const std::string& name) { return Selected().FileGetAttr(name); }
bool DeleteFile(const std::string& name) { return Selected().DeleteFile(name); }
bool CreateDir(const std::string& name) { return Selected().CreateDir(name); }
int FileOpen(const std::string& name, int mode) { return Selected().FileOpen(name, mode); }
int FileCreate(const std::string& name) { return Selected().FileCreate(name); }
int FileRead(int handle, void* buffer, int count) {
  return Selected().FileRead(handle, buffer, count);
}
int FileWrite(int handle, const void* buffer, int count) {
  return Selected().FileWrite(handle, buffer, count);
}
int64_t FileSeek(int handle, int64_t offset, int origin) {
  return Selected().FileSeek(handle, offset, origin);
}
int64_t GetFileSize(int handle) { return Selected().GetFileSize(handle); }
int GetFileType(int handle) { return Selected().GetFileType(handle); }
bool FileFlush(int handle) { return Selected().FileFlush(handle); }
std::vector<WindowsFileSystem::FlushOutcome> FileFlushEach(const std::vector<int>& handles) {
  return Selected().FileFlushEach(handles);
}
bool FileClose(int handle) { return Selected().FileClose(handle); }
int FileCreateTemporary(const std::string& name, std::string& temporary) {
  return Selected().FileCreateTemporary(name, temporary);
}
bool MoveFileReplacing(const std::string& from, const std::string& to) {
  return Selected().MoveFileReplacing(from, to);
}
int FileCreateFresh(const std::string& name) { return Selected().FileCreateFresh(name); }
int GetLastError() { return Selected().LastError(); }
std::string LastErrorMessage() { return Selected().LastErrorMessage(); }

}  // namespace winfs
