// SPDX-License-Identifier: MIT
#include "recorder/private/channels.h"

#include <algorithm>

#include "common/recorder_facts.h"
#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "recorder/private/console.h"
#include "recorder/private/cp866.h"
#include "recorder/private/ports.h"
#include "recorder/private/recorder_state.h"
#include "recorder/private/store.h"
#include "recorder/private/timer_tick.h"

namespace linerec {

ChannelRecord channel_table[kChannels];
uint8_t* block_buffer;
uint8_t current_block[kChannels];
uint16_t fill_count[kChannels][kBlocksPerChannel];
uint8_t block_queue[kChannels][kQueueSlots];
uint8_t round_robin_position;

namespace {

constexpr uint8_t kClockRefreshTicks = 9;

struct StatusText {
  std::string_view text;
  uint8_t background, foreground;
};

constexpr Cp866Text kLiftedText(" Трубку подняли");
constexpr Cp866Text kRecordingText(" Идет запись");
constexpr Cp866Text kPutDownText(" Трубку положили");
constexpr Cp866Text kOffText(" Отключен");
constexpr Cp866Text kCreateFailedText(" Ошибка записи ");

// The line-off text asks for background 15; the console keeps three bits of it, light grey.
constexpr StatusText kLifted{kLiftedText.View(), 5, 15};
constexpr StatusText kRecordingStatus{kRecordingText.View(), 4, 15};
constexpr StatusText kPutDown{kPutDownText.View(), 3, 0};
constexpr StatusText kOff{kOffText.View(), 15, 0};

constexpr uint8_t kStatusFieldLeft = 40;
constexpr uint8_t kStatusFieldRight = 57;

void ShowStatus(const ChannelRecord& channel, const StatusText& status) {
  SetTextWindow(kStatusFieldLeft, channel.panel_top, kStatusFieldRight, channel.panel_bottom);
  ClearAndWrite(status.background, status.foreground, status.text);
}

// Yellow on red as the failed box: " Ошибка записи 3" fits the field with room for any DOS
// error number.
void ShowCreateFailed(const ChannelRecord& channel) {
  std::string text(kCreateFailedText.View());
  text += std::to_string(channel.create_error);
  ShowStatus(channel, StatusText{text, 4, 14});
}

// A line whose recording cannot be created (its directory is a file, or may not be written, or
// no name of the minute is free) loses that call only: the call runs its course without a file,
// its audio is dropped, and the next call tries again. The panel says so until a recording of
// the line opens. A disk too full for another entry is a full disk, as a write meets it.
void StartRecording(ChannelRecord& channel) {
  channel.state = kRecording;
  ShowStatus(channel, kLifted);
  channel.create_error = OpenRecording(channel.channel_number);
  if (channel.create_error == dos::kOk) {
    channel.status_timer = 0;
    return;
  }
  if (channel.create_error == dos::kDiskWriteError) dos::RunError(dos::kDiskWriteError);
  channel.shown_state = kRecording;
  ShowCreateFailed(channel);
}

void WriteBlock(ChannelRecord& channel, int block, uint16_t count) {
  if (count == 0) return;
  int error =
      dos::WriteFile(channel.recording_file, BlockData(channel.channel_number, block), count);
  if (error != dos::kOk) dos::RunError(error);
}

void RefreshClock() {
  if (refresh_tick_count < kClockRefreshTicks) return;
  refresh_tick_count = 0;
  pc::DisableInterrupts();
  clock_values = ReadDosClock();
  pc::EnableInterrupts();
  if (clock_values.second != shown_clock.second) {
    pc::DisableInterrupts();
    shown_clock.second = clock_values.second;
    clock_redraw_flag = true;
    pc::EnableInterrupts();
  }
}

// The end of a call reads the queue as the service always does, up to the first empty slot: the
// interrupt appends at the first empty slot and the service takes slot 1 and moves the rest down,
// so the queued blocks are an unbroken run from slot 1. With `write` false the audio is dropped
// in the same order.
void EmptyBlocks(ChannelRecord& channel, bool write) {
  DrainBlocks(channel.channel_number, QueueWalk::kUpToFirstEmptySlot,
              [&channel, write](int block, uint16_t count) {
                if (write) WriteBlock(channel, block, count);
              });
}

// What the call in progress has coded so far, signature included. Until its file is open nothing
// of it has been written, and every block holding audio holds this call's: the end of the call
// before emptied them all. Counting them all, not one block of the ring, makes the threshold the
// same wherever in the ring the call began.
int CallBytes(int c) {
  int bytes = 0;
  for (int block = 1; block <= kBlocksPerChannel; ++block) bytes += FillCount(c, block);
  return bytes;
}

void EndCall(ChannelRecord& channel) {
  channel.shown_state = kHandsetPutDown;
  if (channel.recording_open == 1) {
    ShowStatus(channel, kPutDown);
    channel.status_timer = 0;
    EmptyBlocks(channel, true);
    CloseRecording(channel.recording_file, channel.recording_open);
  } else {
    EmptyBlocks(channel, false);
    // The error text stays on the panel in place of the line-off text.
    if (channel.create_error != dos::kOk) channel.shown_state = kIdle;
  }
  channel.state = kIdle;
}

// The interrupt appends at the first empty slot; moving the slots down in ascending order and
// emptying slot 5 last keeps an entry it adds in the middle of the move.
void WriteOldestQueuedBlock(ChannelRecord& channel) {
  int c = channel.channel_number;
  int block = block_queue[c][0];
  if (block == 0 || channel.recording_open != 1) return;
  WriteBlock(channel, block, kBlockBytes);
  FillCount(c, block) = 0;
  for (int slot = 0; slot + 1 < kQueueSlots; ++slot)
    block_queue[c][slot] = block_queue[c][slot + 1];
  block_queue[c][kQueueSlots - 1] = 0;
}

void SoundAlarmWhileBoxFailed() {
  if (box_state == BoxState::kFailed) {
    // A read cycle on the data port wakes a box that has lost its handshake.
    (void)pc::In8(kEppDataPort);
    pc::Sound(common::kAlarmHz);
  } else {
    pc::NoSound();
  }
}

}  // namespace

// DOS gives the date and the time in two calls, and midnight can pass between them: the old
// date with the new time would name a recording a day early. A date that is the same after the
// time was read holds for that time.
ClockValues ReadDosClock() {
  dos::Date date, date_after;
  dos::Time time;
  dos::GetDate(date);
  for (;;) {
    dos::GetTime(time);
    dos::GetDate(date_after);
    if (date_after.day == date.day && date_after.month == date.month &&
        date_after.year == date.year) {
      break;
    }
    date = date_after;
  }
  return {date.year, date.month, date.day, time.hour, time.minute, time.second};
}

void LoadChannelState() {
  std::fill(std::begin(channel_table), std::end(channel_table), ChannelRecord{});
  block_buffer = nullptr;
  std::fill(std::begin(current_block), std::end(current_block), uint8_t{1});
  std::fill(&fill_count[0][0], &fill_count[0][0] + kChannels * kBlocksPerChannel, uint16_t{0});
  std::fill(&block_queue[0][0], &block_queue[0][0] + kChannels * kQueueSlots, uint8_t{0});
  round_robin_position = 0;
}

void InitChannelTable() {
  block_buffer = static_cast<uint8_t*>(dos::GetMem(kBlockBufferBytes));
  if (block_buffer == nullptr) dos::RunError(dos::kHeapOverflowError);
  std::fill(std::begin(current_block), std::end(current_block), uint8_t{1});
  std::fill(&block_queue[0][0], &block_queue[0][0] + kChannels * kQueueSlots, uint8_t{0});
  std::fill(&fill_count[0][0], &fill_count[0][0] + kChannels * kBlocksPerChannel, uint16_t{0});
  std::fill(std::begin(channel_table), std::end(channel_table), ChannelRecord{});
  for (int n = 0; n < kChannels; ++n) {
    ChannelRecord& channel = channel_table[n];
    channel.channel_number = uint8_t(n);
    channel.state = kIdle;
    // Shown as lifted, so that the first service of the channel writes the line-off text.
    channel.shown_state = kHandsetLifted;
    channel.status_timer = kStatusTimerRunOut;
    channel.directory = ChannelDirectory(n);
    // A creation that fails shows only when the channel's first recording cannot be created.
    if (dos::ChangeDir(channel.directory) != dos::kOk) (void)dos::MakeDir(channel.directory);
    channel.recording_open = 0;
  }
}

void ServeChannel() {
  RefreshClock();
  ChannelRecord& channel = channel_table[round_robin_position];
  int c = channel.channel_number;
  if (channel.state == kHandsetLifted) {
    channel.shown_state = kHandsetLifted;
    if (CallBytes(c) > kRecordingThresholdBytes) StartRecording(channel);
  } else if (channel.state == kHandsetPutDown) {
    EndCall(channel);
  }
  if (channel.state == kRecording) {
    if (channel.status_timer == kStatusTimerRunOut && channel.shown_state != kRecording) {
      channel.shown_state = kRecording;
      ShowStatus(channel, kRecordingStatus);
    }
    WriteOldestQueuedBlock(channel);
  }
  if (channel.state == kIdle && channel.status_timer == kStatusTimerRunOut &&
      channel.shown_state != kIdle) {
    channel.shown_state = kIdle;
    ShowStatus(channel, kOff);
  }
  SoundAlarmWhileBoxFailed();
  round_robin_position = uint8_t((round_robin_position + 1) % kChannels);
}

void FlushAllChannels() {
  for (ChannelRecord& channel : channel_table) {
    if (channel.recording_open != 1) continue;
    // Shut-down is the last chance for the audio to reach the disk and nothing writes a block
    // after it: every slot is looked at, and a block named past an empty slot is written too
    // rather than trusted to the run the service keeps. Do not make this the end-of-call walk.
    DrainBlocks(channel.channel_number, QueueWalk::kEverySlot,
                [&channel](int block, uint16_t count) { WriteBlock(channel, block, count); });
    CloseRecording(channel.recording_file, channel.recording_open);
  }
}

// A directory taken away while the recorder runs is made again before the create, as start-up
// makes a missing one, so that the call is recorded; one that cannot be made fails the create.
// The create is exclusive: an existing file is never replaced.
int OpenRecording(int channel) {
  ChannelRecord& record = channel_table[channel];
  bool folder_missing = false;
  record.file_name = FreeRecordingPath(channel, folder_missing);
  if (folder_missing) (void)dos::MakeDir(record.directory);
  uint16_t handle = 0;
  int error = dos::CreateNewFile(record.file_name, handle);
  if (error != dos::kOk) return error;
  record.recording_file = handle;
  if (open_recording_count < kMaxOpenRecordings) ++open_recording_count;
  record.recording_open = 1;
  return dos::kOk;
}

void CloseRecording(uint16_t& recording_file, uint8_t& recording_open) {
  int error = dos::CloseFile(recording_file);
  if (error != dos::kOk) dos::RunError(error);
  if (open_recording_count > 0) --open_recording_count;
  recording_open = 0;
}

}  // namespace linerec
