// SPDX-License-Identifier: MIT
#include "platform/linebox/private/host_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace linebox {

bool ReadHostFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::error_code code;
  if (path.empty() || !std::filesystem::is_regular_file(path, code)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace linebox
