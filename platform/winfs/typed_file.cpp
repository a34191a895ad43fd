// SPDX-License-Identifier: MIT
#include "platform/winfs/typed_file.h"

#include "platform/winfs/sys_utils.h"

namespace winfs {
namespace {

[[noreturn]] void Raise(int error_code) { throw EInOutError(error_code); }

WindowsFileSystem& OpenFileSystem(const TFile& file, WindowsFileSystem* file_system) {
  if (!file.IsOpen() || !file_system) Raise(kErrorFileNotOpen);
  return *file_system;
}

}  // namespace

void AssignFile(TFile& file, const std::string& name) {
  file.name_ = name;
  file.assigned_ = true;
}

void Reset(TFile& file, int record_bytes) {
  if (!file.assigned_) Raise(kErrorFileNotAssigned);
  if (file.IsOpen()) CloseFile(file);
  WindowsFileSystem& file_system = Selected();
  int handle = file_system.FileOpen(file.name_, file_system.FileMode());
  if (handle < 0) Raise(file_system.LastError());
  file.file_system_ = &file_system;
  file.handle_ = handle;
  file.record_bytes_ = record_bytes > 0 ? record_bytes : 1;
}

void Rewrite(TFile& file, int record_bytes) {
  if (!file.assigned_) Raise(kErrorFileNotAssigned);
  if (file.IsOpen()) CloseFile(file);
  WindowsFileSystem& file_system = Selected();
  int handle = file_system.FileCreate(file.name_);
  if (handle < 0) Raise(file_system.LastError());
  file.file_system_ = &file_system;
  file.handle_ = handle;
  file.record_bytes_ = record_bytes > 0 ? record_bytes : 1;
}

void BlockRead(TFile& file, void* buffer, int records, int* records_done) {
  WindowsFileSystem& file_system = OpenFileSystem(file, file.file_system_);
  int got = file_system.FileRead(file.handle_, buffer, records * file.record_bytes_);
  if (got < 0) Raise(kErrorDiskRead);
  int whole = got / file.record_bytes_;
  if (records_done) {
    *records_done = whole;
  } else if (whole < records) {
    Raise(kErrorDiskRead);
  }
}

void BlockWrite(TFile& file, const void* buffer, int records, int* records_done) {
  WindowsFileSystem& file_system = OpenFileSystem(file, file.file_system_);
  int put = file_system.FileWrite(file.handle_, buffer, records * file.record_bytes_);
  if (put < 0) Raise(kErrorDiskWrite);
  int whole = put / file.record_bytes_;
  if (records_done) {
    *records_done = whole;
  } else if (whole < records) {
    Raise(kErrorDiskWrite);
  }
}

void Seek(TFile& file, int64_t record) {
  WindowsFileSystem& file_system = OpenFileSystem(file, file.file_system_);
  if (record < 0 ||
      file_system.FileSeek(file.handle_, record * file.record_bytes_, kSeekFromBeginning) < 0) {
    Raise(file_system.LastError());
  }
}

int64_t FileSize(TFile& file) {
  WindowsFileSystem& file_system = OpenFileSystem(file, file.file_system_);
  int64_t bytes = file_system.GetFileSize(file.handle_);
  if (bytes < 0) Raise(file_system.LastError());
  return bytes / file.record_bytes_;
}

int64_t FilePos(TFile& file) {
  WindowsFileSystem& file_system = OpenFileSystem(file, file.file_system_);
  int64_t at = file_system.FileSeek(file.handle_, 0, kSeekFromCurrent);
  if (at < 0) Raise(file_system.LastError());
  return at / file.record_bytes_;
}

void CloseFile(TFile& file) {
  WindowsFileSystem& file_system = OpenFileSystem(file, file.file_system_);
  file_system.FileClose(file.handle_);
  file.handle_ = 0;
  file.file_system_ = nullptr;
}

}  // namespace winfs
