// SPDX-License-Identifier: MIT
// The DOS services a program of the period used, with the results Turbo Pascal's run-time library
// gave it: DOS error numbers (2 file not found, 3 path not found, 4 too many open files, 5 access
// denied, 6 invalid handle, 15 invalid drive, 18 no more files, 80 file exists) and run-time
// error numbers (101 disk write error, 201 range check error, 203 heap overflow ...). Every call
// is an interrupt point of the current machine and costs what the service cost on a PC of the
// period.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/machine.h"

namespace dos {

inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kNoMoreFiles = 18;
inline constexpr int kFileExists = 80;
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kRangeCheckError = 201;
inline constexpr int kHeapOverflowError = 203;

inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolumeId = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;
inline constexpr uint8_t kAttrAnyFile = 0x3F;

// Date and time (INT 21h 2Ah/2Ch), from the machine's clock.
struct Date {
  uint16_t year, month, day, day_of_week;  // day_of_week 0 = Sunday
};
struct Time {
  uint16_t hour, minute, second, hundredths;
};
void GetDate(Date& date);
void GetTime(Time& time);

// Interrupt vectors (INT 21h 35h/25h).
pc::InterruptHandler GetIntVec(uint8_t number);
void SetIntVec(uint8_t number, pc::InterruptHandler handler);

// Drives and directories. Drive numbers: 0 = the current drive, 1 = A:, 3 = C: ...
uint8_t GetCurrentDrive();                            // 0 = A:
int GetCurrentDir(uint8_t drive, std::string& path);  // full path with drive letter: "C:\1"
// Changes the current directory; a path with a drive letter also makes that drive current.
int ChangeDir(std::string_view path);
int MakeDir(std::string_view path);

// Directory search with a disk transfer area (INT 21h 4Eh/4Fh). The reserved bytes carry the
// search between FindFirst and FindNext, as DOS keeps it in the DTA.
struct SearchRec {
  uint8_t reserved[21];
  uint8_t attr;
  uint32_t time;  // packed DOS date (high word) and time (low word)
  uint32_t size;
  char name[13];  // 8.3, zero-terminated, capitals
};
int FindFirst(std::string_view pattern, uint8_t attr, SearchRec& rec);
int FindNext(SearchRec& rec);

// Files (INT 21h 3Ch/5Bh/40h/3Eh/41h). Handles are DOS handles, 5 and up for files a program
// opens. CreateFile truncates an existing file; CreateNewFile never touches one (file exists).
int CreateFile(std::string_view path, uint16_t& handle);
int CreateNewFile(std::string_view path, uint16_t& handle);
// Writes all `count` bytes or fails: a full disk is a disk write error (101), after what fitted.
int WriteFile(uint16_t handle, const void* data, uint16_t count);
int CloseFile(uint16_t handle);
int EraseFile(std::string_view path);
// Sets a file's attributes (INT 21h 4301h): read-only, hidden, system and archive. A directory or
// a volume label cannot be given this way (access denied).
int SetFileAttr(std::string_view path, uint8_t attr);
// Writes to standard output (handle 1) or standard error (handle 2).
int WriteHandle(uint16_t handle, std::string_view text);

// The program's memory, from what is left of the 640 KiB; nullptr when it does not fit.
void* GetMem(uint32_t bytes);

// Command line and environment.
int ParamCount();
std::string ParamStr(int index);            // 1 .. ParamCount()
std::string GetEnv(std::string_view name);  // "" when not set

// End of process. The exit procedure runs first; then the process ends with `code`.
using ExitProc = void (*)();
void SetExitProc(ExitProc procedure);
[[noreturn]] void Exit(uint8_t code);
// The run-time error report: the exit procedure runs, "Runtime error N ..." goes to the screen
// and to standard error, and the process ends with N.
[[noreturn]] void RunError(int code);

// Thrown to unwind the program when its process ends; the launcher catches it.
struct ProcessEnded {
  int code;
};

}  // namespace dos
