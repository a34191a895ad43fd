// SPDX-License-Identifier: MIT
// Frame processing: each stored frame is split into its channels' samples; a sample of an idle
// channel starts a call, and every sample goes through its channel's run-length coder into the
// channel's current audio block.
#pragma once

#include <cstdint>

#include "recorder/private/channels.h"

namespace linerec {

inline constexpr uint16_t kNothingPending = 0xFFFF;
inline constexpr uint16_t kRunCut = 0xFFFF;

// The coder of each channel: the last sample seen and not yet written (even, 0 to 254), and
// how often in a row it has been seen (1 to 127). Both outlive a call: the next call of the
// channel first writes what the last one left pending.
extern uint16_t pending_sample[kChannels];
extern uint16_t run_length[kChannels];

void LoadFrameProcessingState();
void ResetSampleCoders();

// Called by AcquireFrame for every stored frame, with interrupts disabled.
void ProcessFrame();

}  // namespace linerec
