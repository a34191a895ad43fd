// SPDX-License-Identifier: MIT
#include "recorder/private/vectors.h"

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"

namespace linerec {

void InstallHandler(uint8_t vector, pc::InterruptHandler handler, SavedVector& saved) {
  pc::DisableInterrupts();
  saved.handler = dos::GetIntVec(vector);
  saved.held = true;
  dos::SetIntVec(vector, handler);
  pc::EnableInterrupts();
}

void RestoreVector(uint8_t vector, SavedVector& saved) {
  if (!saved.held) return;
  pc::DisableInterrupts();
  dos::SetIntVec(vector, saved.handler);
  saved.held = false;
  pc::EnableInterrupts();
}

}  // namespace linerec
