// SPDX-License-Identifier: MIT
// The channel table, the block buffer and the round-robin channel service: the only code that
// turns the coded audio of the eight lines into recording files.
#pragma once

#include <cstdint>
#include <string>

#include "recorder/private/recorder_state.h"

namespace linerec {

inline constexpr int kChannels = 8;
inline constexpr int kBlocksPerChannel = 4;
inline constexpr int kQueueSlots = 5;
inline constexpr uint16_t kBlockBytes = 1024;
inline constexpr uint32_t kBlockBufferBytes = kChannels * kBlocksPerChannel * kBlockBytes;
// A call gets its file once block 1 holds more than this: shorter bursts (a click on the line,
// a handset knocked) leave nothing on disk.
inline constexpr uint16_t kRecordingThresholdBytes = 512;
inline constexpr uint16_t kStatusTimerRunOut = 0xFFFF;
inline constexpr uint8_t kMaxOpenRecordings = 250;

enum ChannelState : uint8_t {
  kIdle = 0,
  kHandsetLifted = 1,
  kRecording = 2,
  kHandsetPutDown = 3,
};

struct ChannelRecord {
  uint8_t channel_number = 0;
  uint8_t state = kIdle;
  uint8_t shown_state = kIdle;
  uint8_t silence_count = 0;  // timer ticks since the channel's last sample
  std::string file_name;
  std::string directory;
  uint16_t recording_file = 0;  // DOS handle
  uint8_t recording_open = 0;
  uint8_t panel_left = 0, panel_right = 0, panel_top = 0, panel_bottom = 0;
  uint16_t status_timer = 0;  // ticks since a text that is followed by a second one
  uint8_t create_error = 0;   // DOS error of the line's last recording that could not be created
};

extern ChannelRecord channel_table[kChannels];

// Block b (1 to 4) of channel c starts at (b - 1) x 8192 + c x 1024: block number major.
extern uint8_t* block_buffer;
extern uint8_t current_block[kChannels];                   // 1 to 4
extern uint16_t fill_count[kChannels][kBlocksPerChannel];  // [c][b - 1]
extern uint8_t block_queue[kChannels][kQueueSlots];        // [c][slot - 1], 0 = empty
extern uint8_t round_robin_position;

inline uint8_t* BlockData(int channel, int block) {
  return block_buffer + (block - 1) * (kChannels * kBlockBytes) + channel * kBlockBytes;
}
inline uint16_t& FillCount(int channel, int block) { return fill_count[channel][block - 1]; }

// How a drain walks a channel's block queue; the reason for each walk is given where it is used.
enum class QueueWalk { kUpToFirstEmptySlot, kEverySlot };

// Empties a channel's blocks in the order the file takes them: the queued blocks oldest first,
// then the first of blocks 1 to 4 that still holds bytes (the partly filled one, only that one).
// Each goes to `take(block, count)` before its fill count becomes 0.
template <class Take>
void DrainBlocks(int channel, QueueWalk walk, Take take) {
  for (int slot = 0; slot < kQueueSlots; ++slot) {
    int block = block_queue[channel][slot];
    if (block == 0) {
      if (walk == QueueWalk::kUpToFirstEmptySlot) break;
      continue;
    }
    take(block, FillCount(channel, block));
    FillCount(channel, block) = 0;
    block_queue[channel][slot] = 0;
  }
  for (int block = 1; block <= kBlocksPerChannel; ++block) {
    if (FillCount(channel, block) == 0) continue;
    take(block, FillCount(channel, block));
    FillCount(channel, block) = 0;
    break;
  }
}

void LoadChannelState();
// The date and the time of day as one reading from DOS.
ClockValues ReadDosClock();

void InitChannelTable();
void ServeChannel();
void FlushAllChannels();
// The DOS error of the create; the file is open only with kOk.
int OpenRecording(int channel);
void CloseRecording(uint16_t& recording_file, uint8_t& recording_open);

}  // namespace linerec
