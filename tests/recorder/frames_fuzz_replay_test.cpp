// SPDX-License-Identifier: MIT
// The frames fuzz target's check, run over generated inputs in every build (the libFuzzer
// build explores further): frames of random pairs, stray bytes, broken sync patterns, runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> GeneratedInput(std::mt19937& random) {
  std::vector<uint8_t> bytes;
  int records = int(random() % 40) + 1;
  for (int r = 0; r < records; ++r) {
    int strays = random() % 4 == 0 ? int(random() % 8) : 0;
    for (int i = 0; i < strays; ++i) bytes.push_back(uint8_t(random() % 3 == 0 ? 0xFF : random()));
    bytes.insert(bytes.end(), 4, 0xFF);
    uint8_t held = uint8_t(random());
    for (int pair = 0; pair < 112; ++pair) {
      uint8_t channel = uint8_t(random() % 10 == 0 ? 8 + random() % 248 : random() % 8);
      if (random() % 8 == 0) held = uint8_t(random());
      bytes.push_back(channel);
      bytes.push_back(held);
    }
    if (random() % 5 == 0) bytes.resize(bytes.size() - random() % 50);
  }
  return bytes;
}

TEST(RecorderFramesFuzzReplay, GeneratedInputsDecodeToTheSamplesTheyCarry) {
  std::mt19937 random(7860);
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> input = GeneratedInput(random);
    ASSERT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
  }
}

}  // namespace
