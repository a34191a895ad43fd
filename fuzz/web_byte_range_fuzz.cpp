// SPDX-License-Identifier: MIT
// Any Range header a client may send, against any length: the part served always lies inside
// the file and is never empty, and only a range in bytes is ever a part.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "web/byte_range.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(uint32_t)) return 0;
  uint32_t length_bits = 0;
  std::memcpy(&length_bits, data, sizeof length_bits);
  // Lengths up to a 4 GiB WAV, and now and then the empty file.
  const int64_t length = int64_t(length_bits % 7 == 0 ? 0 : length_bits);
  std::string_view header(reinterpret_cast<const char*>(data) + sizeof length_bits,
                          size - sizeof length_bits);
  web::ByteRange range = web::ParseByteRange(header, length);
  if (range.outcome == web::ByteRange::kPart) {
    if (range.first < 0 || range.count < 1 || range.first + range.count > length) std::abort();
    // The header's own blanks aside (HTTP allows them), a part is asked for in bytes.
    size_t start = header.find_first_not_of(" \t");
    if (start == std::string_view::npos || header.substr(start, 6) != "bytes=") std::abort();
  }
  return 0;
}
