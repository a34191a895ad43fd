// SPDX-License-Identifier: MIT
// Frames from the line box: the port set-up, the IRQ 7 handler with its sync hunt, and the ring
// of frame slots it fills for the frame processing.
#pragma once

#include <cstdint>

namespace linerec {

// One interrupt reads at most 228 bytes: 4 sync bytes and 112 channel/sample pairs.
inline constexpr int kFrameBytes = 228;
inline constexpr int kSyncBytes = 4;
inline constexpr int kRingSlots = 286;
inline constexpr uint32_t kFrameRingBytes = uint32_t{kRingSlots} * kFrameBytes;  // 65,208

extern uint8_t* ring_buffer;              // slot i (1 to 286) at (i - 1) x 228
extern uint16_t slot_length[kRingSlots];  // [i - 1]: data bytes of the slot's last frame
extern uint16_t write_position;           // slot last filled, 0 before the first frame
extern uint16_t read_position;            // slot last processed, 0 before the first frame

inline uint8_t* SlotData(int slot) { return ring_buffer + (slot - 1) * kFrameBytes; }

void LoadAcquisitionState();
// Allocates the ring (out of memory is the heap overflow report) and gives it its start values.
void PrepareFrameRing();

void SetUpPort();
void RestoreIrq7();
void AcquireFrame();

}  // namespace linerec
