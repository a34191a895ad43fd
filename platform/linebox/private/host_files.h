// SPDX-License-Identifier: MIT
// Reading the box's own files (scripts, WAVs, raw captures) from the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace linebox {

// False when `path` is missing, a folder, or cannot be read to its end.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace linebox
