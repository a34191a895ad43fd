// SPDX-License-Identifier: MIT
#include "viewer/private/file_services.h"

#include "platform/winfs/sys_utils.h"

namespace viewer::files {

int32_t OpenForReading(const std::string& path) {
  return winfs::FileOpen(path, winfs::fmOpenRead | winfs::fmShareDenyNone);
}
int32_t OpenForReadingAndWriting(const std::string& path) {
  return winfs::FileOpen(path, winfs::fmOpenReadWrite);
}
int32_t Create(const std::string& path) { return winfs::FileCreate(path); }
int32_t CreateFresh(const std::string& path) { return winfs::FileCreateFresh(path); }
int32_t CreateBeside(const std::string& path, std::string& temporary) {
  return winfs::FileCreateTemporary(path, temporary);
}
bool Replace(const std::string& from, const std::string& to) {
  return winfs::MoveFileReplacing(from, to);
}
int32_t Read(int32_t handle, uint8_t* buffer, int32_t count) {
  return winfs::FileRead(handle, buffer, count);
}
int32_t Write(int32_t handle, const uint8_t* buffer, int32_t count) {
  return winfs::FileWrite(handle, buffer, count);
}
int64_t Seek(int32_t handle, int64_t offset) {
  return winfs::FileSeek(handle, offset, winfs::kSeekFromBeginning);
}
int64_t Size(int32_t handle) { return winfs::GetFileSize(handle); }
bool IsDiskFile(int32_t handle) { return winfs::GetFileType(handle) == winfs::kFileTypeDisk; }
bool Flush(int32_t handle) { return winfs::FileFlush(handle); }
bool Close(int32_t handle) { return winfs::FileClose(handle); }
std::string LastErrorMessage() { return winfs::LastErrorMessage(); }

void ReadBlock(int32_t handle, uint8_t* buffer, int32_t count) {
  if (winfs::FileRead(handle, buffer, count) != count) {
    throw winfs::EInOutError(winfs::kErrorDiskRead);
  }
}
void WriteBlock(int32_t handle, const uint8_t* buffer, int32_t count) {
  if (winfs::FileWrite(handle, buffer, count) != count) {
    throw winfs::EInOutError(winfs::kErrorDiskWrite);
  }
}

bool Exists(const std::string& path) { return winfs::FileExists(path); }
bool Delete(const std::string& path) { return winfs::DeleteFile(path); }

std::string CurrentDirectory() { return winfs::GetCurrentDir(); }
bool SetCurrentDirectory(const std::string& path) {
  return !path.empty() && winfs::SetCurrentDir(path);
}
std::string ExpandFileName(const std::string& name) { return winfs::ExpandFileName(name); }

void Find(const std::string& pattern, uint32_t attributes,
          const std::function<void(const Found&)>& found) {
  winfs::TSearchRec record;
  if (winfs::FindFirst(pattern, int(attributes), record) != 0) return;
  do {
    found({record.Name, uint32_t(record.Attr), uint32_t(record.Time), record.Size});
  } while (winfs::FindNext(record) == 0);
  winfs::FindClose(record);
}

}  // namespace viewer::files
