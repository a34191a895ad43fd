// SPDX-License-Identifier: MIT
#include "recorder/private/recorder_state.h"

#include "recorder/private/cp866.h"

namespace linerec {
namespace {

constexpr Cp866Text kWorkingText(" Работа ");
constexpr Cp866Text kFailedText(" Авария ");

}  // namespace

BoxState box_state;
ClockValues clock_values;
uint8_t refresh_tick_count;
bool clock_redraw_flag;
uint16_t blink_tick_count;
uint8_t open_recording_count;
std::string box_working_text;
std::string box_failed_text;
uint8_t recording_drive_number;

void LoadSharedState() {
  box_state = BoxState::kWorking;
  clock_values = {0, 0, 0, 0, 0, 0};
  // Far above the refresh interval, so the first service reads the date and time at once.
  refresh_tick_count = 100;
  clock_redraw_flag = false;
  blink_tick_count = 0;
  open_recording_count = 0;
  box_working_text = kWorkingText.View();
  box_failed_text = kFailedText.View();
  recording_drive_number = 0;
}

}  // namespace linerec
