// SPDX-License-Identifier: MIT
// The Pascal run-time's untyped files with I/O checks on: every failure raises EInOutError with
// the run-time's number. Reset opens an existing file with the access of FileMode (read and
// write unless changed), Rewrite creates or empties one; BlockRead and BlockWrite move whole
// records (128 bytes unless Reset or Rewrite said otherwise). Files live on the selected
// WindowsFileSystem.
#pragma once

#include <cstdint>
#include <string>

#include "platform/winfs/file_system.h"
#include "platform/winfs/in_out_error.h"

namespace winfs {

class TFile {
 public:
  bool IsOpen() const { return handle_ > 0; }

 private:
  friend void AssignFile(TFile&, const std::string&);
  friend void Reset(TFile&, int);
  friend void Rewrite(TFile&, int);
  friend void BlockRead(TFile&, void*, int, int*);
  friend void BlockWrite(TFile&, const void*, int, int*);
  friend void Seek(TFile&, int64_t);
  friend int64_t FileSize(TFile&);
  friend int64_t FilePos(TFile&);
  friend void CloseFile(TFile&);

  std::string name_;
  bool assigned_ = false;
  WindowsFileSystem* file_system_ = nullptr;
  int handle_ = 0;
  int record_bytes_ = 128;
};

void AssignFile(TFile& file, const std::string& name);
void Reset(TFile& file, int record_bytes = 128);    // 2 missing, 3 no path, 5 read-only ...
void Rewrite(TFile& file, int record_bytes = 128);  // 3 no path, 5 read-only or a directory
// Without `records_done`, fewer records than asked raise 100 (read) or 101 (write); with it,
// the count is stored there instead. A file that is not open raises 103.
void BlockRead(TFile& file, void* buffer, int records, int* records_done = nullptr);
void BlockWrite(TFile& file, const void* buffer, int records, int* records_done = nullptr);
void Seek(TFile& file, int64_t record);
int64_t FileSize(TFile& file);  // in records
int64_t FilePos(TFile& file);
void CloseFile(TFile& file);

}  // namespace winfs
