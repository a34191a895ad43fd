// SPDX-License-Identifier: MIT
#include "recorder/private/acquisition.h"

#include <algorithm>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "recorder/private/frame_processing.h"
#include "recorder/private/ports.h"
#include "recorder/private/recorder_state.h"
#include "recorder/private/vectors.h"

namespace linerec {

uint8_t* ring_buffer;
uint16_t slot_length[kRingSlots];
uint16_t write_position;
uint16_t read_position;

namespace {

constexpr uint8_t kSyncPattern[kSyncBytes] = {0xFF, 0xFF, 0xFF, 0xFF};

SavedVector saved_irq7_vector;

}  // namespace

void LoadAcquisitionState() {
  ring_buffer = nullptr;
  std::fill(std::begin(slot_length), std::end(slot_length), uint16_t{0});
  write_position = 0;
  read_position = 0;
  saved_irq7_vector = {};
}

void PrepareFrameRing() {
  write_position = 0;
  read_position = 0;
  std::fill(std::begin(slot_length), std::end(slot_length), uint16_t{0});
  ring_buffer = static_cast<uint8_t*>(dos::GetMem(kFrameRingBytes));
  if (ring_buffer == nullptr) dos::RunError(dos::kHeapOverflowError);
}

void SetUpPort() {
  box_working_text += "P ";
  box_failed_text += "P ";
  pc::Out8(kExtendedControlPort, kEcrEppNoDmaNoServiceInterrupt);
  pc::Out8(kControlPort, kControlInputIrqEnabled);
  InstallHandler(kIrq7Vector, &AcquireFrame, saved_irq7_vector);
}

void RestoreIrq7() { RestoreVector(kIrq7Vector, saved_irq7_vector); }

// Runs with interrupts disabled from entry to return, the frame processing included. The hunt is
// bounded by the frame length, so a box sending garbage holds the CPU no longer than one frame's
// worth of reads; a sync completed by the 228th byte leaves nothing to store.
void AcquireFrame() {
  box_state = BoxState::kWorking;
  int byte_count = kFrameBytes;
  int matched = 0;
  while (matched < kSyncBytes) {
    uint8_t byte = pc::In8(kEppDataPort);
    matched = byte == kSyncPattern[matched] ? matched + 1 : 0;
    if (--byte_count == 0) {
      pc::Out8(kMasterCommandPort, kNonSpecificEoi);
      return;
    }
  }
  if (++write_position > kRingSlots) write_position = 1;
  uint8_t* slot = SlotData(write_position);
  pc::InsB(kEppDataPort, slot, size_t(byte_count));
  slot_length[write_position - 1] = uint16_t(byte_count);
  ProcessFrame();
  pc::Out8(kMasterCommandPort, kNonSpecificEoi);
  pc::Out8(kSlaveCommandPort, kNonSpecificEoi);
}

}  // namespace linerec
