// SPDX-License-Identifier: MIT
// The one byte range of a Range header ("bytes=A-B", "bytes=A-", "bytes=-N") against a file of
// `length` bytes.
#pragma once

#include <cstdint>
#include <string_view>

namespace web {

struct ByteRange {
  enum Outcome { kWhole, kPart, kMalformed, kUnsatisfiable } outcome = kWhole;
  int64_t first = 0;
  int64_t count = 0;
};

// kWhole for no header and for a list of several ranges (a server may answer those whole, and a
// player never asks for them); kUnsatisfiable for a range that starts at or past the end.
ByteRange ParseByteRange(std::string_view header, int64_t length);

}  // namespace web
