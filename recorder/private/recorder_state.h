// SPDX-License-Identifier: MIT
// The items that the main loop and the interrupt handlers share and that belong to no single
// room. Each is a byte or a 16-bit word, or (the clock values) written only with interrupts
// disabled, so no further locking is needed: interrupts are taken only between platform calls,
// and a single store is never split.
#pragma once

#include <cstdint>
#include <string>

#include "common/recording_name.h"

namespace linerec {

enum class BoxState : uint8_t { kWorking, kFailed };

// Year, month, day, hour, minute, second as last read from DOS by the channel service.
using ClockValues = common::RecordingTime;

extern BoxState box_state;            // IRQ 7 sets working, the timer's supervision sets failed
extern ClockValues clock_values;      // channel service, with interrupts disabled
extern uint8_t refresh_tick_count;    // timer counts up, channel service resets at 9
extern bool clock_redraw_flag;        // channel service sets, timer clears after drawing
extern uint16_t blink_tick_count;     // timer counts up, main loop resets past 10
extern uint8_t open_recording_count;  // main loop only

// The two box-state texts: 8 characters, then a blank from start-up and "P " from the port
// set-up, 11 in all.
extern std::string box_working_text;
extern std::string box_failed_text;

// Recording drive number from the command line: 0 for C:, N for the N-th drive letter.
extern uint8_t recording_drive_number;

// Every item above to the value it has in the program file (what a fresh load gives).
void LoadSharedState();

}  // namespace linerec
