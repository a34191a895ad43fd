// SPDX-License-Identifier: MIT
// Taking over an interrupt vector and giving it back. Both run with interrupts disabled, so no
// interrupt ever finds a half-written vector. A save slot remembers whether it holds a vector,
// so that the fatal-error exit procedure and the regular shut-down can each give back exactly
// what was taken, once.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"

namespace linerec {

struct SavedVector {
  pc::InterruptHandler handler = nullptr;
  bool held = false;
};

void InstallHandler(uint8_t vector, pc::InterruptHandler handler, SavedVector& saved);
void RestoreVector(uint8_t vector, SavedVector& saved);

}  // namespace linerec
