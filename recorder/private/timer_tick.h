// SPDX-License-Identifier: MIT
// The timer tick (interrupt 8, 18.2 a second): chains to the BIOS, paces the main loop's clock
// refresh and blinking, draws the clock, runs down the channels' timers and watches the line
// box's status line.
#pragma once

#include <cstdint>

#include "recorder/private/recorder_state.h"

namespace linerec {

// A call ends when its line has sent nothing for more than this many ticks (about 0.9 s).
inline constexpr uint8_t kSilenceTicks = 15;
// The box must toggle status bit 3 within 31 ticks (about 1.7 s) to count as working.
inline constexpr uint8_t kStallTicks = 30;
inline constexpr uint16_t kStatusTextDelayTicks = 6;

extern ClockValues shown_clock;        // the clock values as last drawn
extern uint8_t stall_count;            // ticks since status bit 3 last changed
extern uint8_t remembered_status_bit;  // 0 or 8

void LoadTimerState();
void InstallTimerTick();
void RestoreTimerVector();

void TimerTick();
void TickChannels();

}  // namespace linerec
