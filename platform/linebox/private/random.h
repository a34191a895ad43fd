// SPDX-License-Identifier: MIT
// The box's pseudo-random numbers: xorshift32, the same sequence for the same seed on every host.
#pragma once

#include <cstdint>

namespace linebox {

class Random {
 public:
  // Any seed, 0 included: it is scrambled first, as xorshift must not start from 0.
  explicit Random(uint32_t seed = 0) { Seed(seed); }
  void Seed(uint32_t seed) {
    state_ = (seed ^ 0x9E3779B9u) * 0x85EBCA6Bu;
    if (state_ == 0) state_ = 0x6D2B79F5u;
  }
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Evenly enough in [0, n) for n far below 2^32.
  uint32_t Below(uint32_t n) { return uint32_t((uint64_t(Next()) * n) >> 32); }
  // In [low, high].
  int Between(int low, int high) { return low + int(Below(uint32_t(high - low + 1))); }
  // In [0, 1).
  float Unit() { return float(Next() >> 8) * (1.0f / 16777216.0f); }

 private:
  uint32_t state_ = 1;
};

}  // namespace linebox
