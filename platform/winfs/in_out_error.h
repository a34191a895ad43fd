// SPDX-License-Identifier: MIT
// The exception the Pascal run-time raises for a failed input/output operation when I/O checks
// are on: the error number (DOS/Windows codes below 100, the run-time's own from 100) and the
// run-time's message for it, which is what the application's error box shows.
#pragma once

#include <stdexcept>
#include <string>

namespace winfs {

// The run-time's text for an input/output error number ("I/O error N" for numbers without one).
std::string InOutErrorText(int error_code);

class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int error_code)
      : std::runtime_error(InOutErrorText(error_code)), ErrorCode(error_code) {}
  int ErrorCode;
};

// Error numbers of this layer: the operating system's below 100, the run-time's from 100.
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorTooManyOpenFiles = 4;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorInvalidHandle = 6;
inline constexpr int kErrorNoMoreFiles = 18;
inline constexpr int kErrorDiskFull = 112;
inline constexpr int kErrorInvalidName = 123;
inline constexpr int kErrorDirectoryName = 267;  // a file where a directory was named
inline constexpr int kErrorDiskRead = 100;
inline constexpr int kErrorDiskWrite = 101;
inline constexpr int kErrorFileNotAssigned = 102;
inline constexpr int kErrorFileNotOpen = 103;

}  // namespace winfs
