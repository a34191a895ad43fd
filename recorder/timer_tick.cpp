// SPDX-License-Identifier: MIT
#include "recorder/private/timer_tick.h"

#include "platform/bios/bios.h"
#include "platform/pc/pc.h"
#include "recorder/private/channels.h"
#include "recorder/private/ports.h"
#include "recorder/private/vectors.h"

namespace linerec {

ClockValues shown_clock;
uint8_t stall_count;
uint8_t remembered_status_bit;

namespace {

constexpr uint8_t kClockRow = 0;
constexpr uint8_t kClockColumn = 60;  // BIOS columns count from 0: screen columns 61 to 78
constexpr uint8_t kClockAttribute = 0x70;
constexpr int kClockTextLength = 18;

SavedVector saved_timer_vector;

void PutTwoPlaces(char* at, uint16_t value) {
  value %= 100;
  at[0] = value >= 10 ? char('0' + value / 10) : ' ';
  at[1] = char('0' + value % 10);
}

// "dd.mm.yy  hh:mm:ss", each number in two places padded with a blank.
void BuildClockText(const ClockValues& clock, char (&text)[kClockTextLength]) {
  PutTwoPlaces(text + 0, clock.day);
  text[2] = '.';
  PutTwoPlaces(text + 3, clock.month);
  text[5] = '.';
  PutTwoPlaces(text + 6, clock.year % 100);
  text[8] = ' ';
  text[9] = ' ';
  PutTwoPlaces(text + 10, clock.hour);
  text[12] = ':';
  PutTwoPlaces(text + 13, clock.minute);
  text[15] = ':';
  PutTwoPlaces(text + 16, clock.second);
}

// Drawn from inside the interrupt through the BIOS, with the cursor put back afterwards. The
// main loop's console writes never mix with it: on this machine an interrupt is taken only at
// the entry of a platform call, so every BIOS call and every video-memory store of the main
// loop is whole, and the main loop finds its cursor where it left it.
void DrawClock() {
  shown_clock = clock_values;
  uint8_t row = 0;
  uint8_t column = 0;
  bios::GetCursor(row, column);
  char text[kClockTextLength];
  BuildClockText(shown_clock, text);
  for (int i = 0; i < kClockTextLength; ++i) {
    bios::SetCursor(kClockRow, uint8_t(kClockColumn + i));
    bios::WriteCharAttr(uint8_t(text[i]), kClockAttribute);
  }
  clock_redraw_flag = false;
  bios::SetCursor(row, column);
}

}  // namespace

void LoadTimerState() {
  shown_clock = {0, 0, 0, 0, 0, 0};
  stall_count = 0;
  remembered_status_bit = 0;
  saved_timer_vector = {};
}

void InstallTimerTick() { InstallHandler(kTimerVector, &TimerTick, saved_timer_vector); }

void RestoreTimerVector() { RestoreVector(kTimerVector, saved_timer_vector); }

void TimerTick() {
  // The BIOS handler acknowledges the tick and keeps the DOS clock running.
  pc::CallInterrupt(saved_timer_vector.handler);
  ++refresh_tick_count;
  ++blink_tick_count;
  if (clock_redraw_flag) DrawClock();
  TickChannels();
  pc::Out8(kMasterCommandPort, kNonSpecificEoi);
  pc::Out8(kSlaveCommandPort, kNonSpecificEoi);
}

void TickChannels() {
  for (ChannelRecord& channel : channel_table) {
    if (channel.status_timer != kStatusTimerRunOut &&
        ++channel.status_timer >= kStatusTextDelayTicks) {
      channel.status_timer = kStatusTimerRunOut;
    }
    if (channel.state == kHandsetLifted || channel.state == kRecording) {
      if (++channel.silence_count > kSilenceTicks) channel.state = kHandsetPutDown;
    }
  }
  if (++stall_count > kStallTicks) {
    stall_count = kStallTicks;
    box_state = BoxState::kFailed;
  }
  uint8_t status_bit = pc::In8(kStatusPort) & kStatusBit3;
  if (status_bit != remembered_status_bit) {
    stall_count = 0;
    remembered_status_bit = status_bit;
  }
}

}  // namespace linerec
