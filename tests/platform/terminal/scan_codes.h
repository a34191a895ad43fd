// SPDX-License-Identifier: MIT
// Keystrokes as the flat byte stream the keyboard controller sees, for comparing in tests.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/terminal/keystroke.h"

namespace terminal_test {

inline std::vector<uint8_t> Bytes(const std::vector<terminal::Keystroke>& keys) {
  std::vector<uint8_t> bytes;
  for (const terminal::Keystroke& key : keys) {
    bytes.insert(bytes.end(), key.press.begin(), key.press.end());
    bytes.insert(bytes.end(), key.release.begin(), key.release.end());
  }
  return bytes;
}

}  // namespace terminal_test
