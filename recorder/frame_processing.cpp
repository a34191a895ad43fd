// SPDX-License-Identifier: MIT
#include "recorder/private/frame_processing.h"

#include <algorithm>

#include "common/recording_format.h"
#include "recorder/private/acquisition.h"

namespace linerec {

uint16_t pending_sample[kChannels];
uint16_t run_length[kChannels];

namespace {

// Bit 0 of a sample byte is the box's own business; the recorder keeps 7 bits.
constexpr uint8_t kSampleMask = 0xFE;

void Emit(int c, uint8_t code_value) {
  uint16_t& fill = FillCount(c, current_block[c]);
  BlockData(c, current_block[c])[fill] = common::StoreCodeValue(code_value);
  ++fill;
}

bool Queued(int c, int block) {
  for (int slot = 0; slot < kQueueSlots; ++slot) {
    if (block_queue[c][slot] == block) return true;
  }
  return false;
}

// Queues the full current block and starts the next one. When the disk has fallen so far
// behind that the next block still waits in the queue, nothing is switched: refilling it would
// put a block into the file twice with the newer audio in both places. The full block stays
// current, and the newest audio is dropped until the channel service has written the next one.
bool SwitchBlock(int c) {
  int next = current_block[c] % kBlocksPerChannel + 1;
  if (Queued(c, next)) return false;
  for (int slot = 0; slot < kQueueSlots; ++slot) {
    if (block_queue[c][slot] == 0) {
      block_queue[c][slot] = current_block[c];
      break;
    }
  }
  current_block[c] = uint8_t(next);
  FillCount(c, next) = 0;
  return true;
}

// A run code that fills its block is followed by its sample in the next block. Without a next
// block the run code is taken back, so that no file ever holds a run code without its sample.
bool EmitRunCode(int c, uint8_t code_value) {
  Emit(c, code_value);
  if (FillCount(c, current_block[c]) == kBlockBytes && !SwitchBlock(c)) {
    --FillCount(c, current_block[c]);
    return false;
  }
  return true;
}

void CodeSample(int c, uint8_t sample) {
  if (pending_sample[c] == sample) {
    if (++run_length[c] == common::kMaxRunLength) {
      if (!EmitRunCode(c, common::RunCode(common::kMaxRunLength))) {
        --run_length[c];
        return;
      }
      Emit(c, uint8_t(pending_sample[c]));
      pending_sample[c] = kNothingPending;
      run_length[c] = kRunCut;
    }
    return;
  }
  if (pending_sample[c] != kNothingPending) {
    if (run_length[c] > 1 && !EmitRunCode(c, common::RunCode(run_length[c]))) return;
    Emit(c, uint8_t(pending_sample[c]));
  }
  pending_sample[c] = sample;
  run_length[c] = 1;
}

void StartCall(ChannelRecord& channel) {
  int c = channel.channel_number;
  channel.state = kHandsetLifted;
  FillCount(c, current_block[c]) = 0;
  std::copy(common::kRecordingSignature.begin(), common::kRecordingSignature.end(),
            BlockData(c, current_block[c]));
  FillCount(c, current_block[c]) = common::kSignatureBytes;
}

}  // namespace

void LoadFrameProcessingState() { ResetSampleCoders(); }

void ResetSampleCoders() {
  std::fill(std::begin(pending_sample), std::end(pending_sample), kNothingPending);
  std::fill(std::begin(run_length), std::end(run_length), kRunCut);
}

void ProcessFrame() {
  if (read_position == write_position) return;
  if (++read_position > kRingSlots) read_position = 1;
  const uint8_t* frame = SlotData(read_position);
  const int n = slot_length[read_position - 1];
  int p = 0;
  while (p < n) {
    uint8_t c = frame[p++];
    if (c >= kChannels) continue;  // filler where no line has a sample due
    ChannelRecord& channel = channel_table[c];
    // Until the service has ended a put-down call, the channel's pairs are passed over whole:
    // its sample byte read as a channel byte would put audio on a line that never sent it.
    if (channel.state > kRecording) {
      if (p < n) ++p;
      continue;
    }
    channel.silence_count = 0;
    if (channel.state == kIdle) StartCall(channel);
    bool room = true;
    if (FillCount(c, current_block[c]) == kBlockBytes) room = SwitchBlock(c);
    if (p == n) break;
    uint8_t sample = frame[p++] & kSampleMask;
    if (room) CodeSample(c, sample);
  }
}

}  // namespace linerec
