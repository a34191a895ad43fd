// SPDX-License-Identifier: MIT
#include "recorder/private/frame_processing.h"

#include <algorithm>
#include <cstring>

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

// Speech and noise mostly bring a sample unlike the one before, which stood alone: while they
// do and the block has room, the one before goes into the block as it is and the new one
// waits, with the coder held in registers. Anything else (a run, a full block, the first sample
// after a cut) goes one sample at a time through the coder above.
void CodeSamples(int c, const uint8_t* samples, int count) {
  int i = 0;
  while (i < count) {
    if (run_length[c] == 1 && pending_sample[c] != kNothingPending) {
      const uint8_t block = current_block[c];
      uint8_t* data = BlockData(c, block);
      const int start_fill = FillCount(c, block);
      const int end = std::min(count, i + (kBlockBytes - start_fill));
      int fill = start_fill;
      uint16_t pending = pending_sample[c];
      while (i < end && samples[i] != pending) {
        data[fill++] = common::StoreCodeValue(uint8_t(pending));
        pending = samples[i++];
      }
      FillCount(c, block) = uint16_t(fill);
      pending_sample[c] = pending;
      if (i == count) return;
    }
    const bool room = FillCount(c, current_block[c]) < kBlockBytes || SwitchBlock(c);
    if (room) CodeSample(c, samples[i]);
    ++i;
  }
}

// The first channel byte at or after `p`, or `n`. Filler comes in long stretches (an idle box
// sends nothing else), so it is passed over eight bytes at a time: a byte below 8 is one whose
// top five bits are all clear.
int NextChannelByte(const uint8_t* frame, int p, int n) {
  constexpr uint64_t kTopFiveBits = 0xF8F8F8F8F8F8F8F8;
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighBits = 0x8080808080808080;
  while (p + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, frame + p, sizeof word);
    const uint64_t top = word & kTopFiveBits;
    if (((top - kOnes) & ~top & kHighBits) != 0) break;
    p += 8;
  }
  while (p < n && frame[p] >= kChannels) ++p;
  return p;
}

void StartCall(ChannelRecord& channel) {
  int c = channel.channel_number;
  channel.state = kHandsetLifted;
  FillCount(c, current_block[c]) = 0;
  std::copy(common::kRecordingSignature.begin(), common::kRecordingSignature.end(),
            BlockData(c, current_block[c]));
  FillCount(c, current_block[c]) = common::kSignatureBytes;
}

// The frame's samples by channel, in the order they came (a frame holds at most 112; rows of a
// power of two are cheaper to find). A channel byte in the frame's last place has no sample; it
// still counts as a sign of its line.
struct FrameSamples {
  static constexpr int kRowBytes = 128;
  static_assert(kRowBytes >= kFrameBytes / 2);
  uint8_t samples[kChannels][kRowBytes];
  uint8_t count[kChannels] = {};
  int last_without_sample = -1;
};

void SplitByChannel(const uint8_t* frame, int n, FrameSamples& split) {
  int p = 0;
  while (p < n) {
    // Filler stands where no line has a sample due.
    if (frame[p] >= kChannels && (p = NextChannelByte(frame, p, n)) == n) return;
    const uint8_t c = frame[p++];
    if (p == n) {
      split.last_without_sample = c;
      return;
    }
    split.samples[c][split.count[c]++] = frame[p++] & kSampleMask;
  }
}

}  // namespace

void LoadFrameProcessingState() { ResetSampleCoders(); }

void ResetSampleCoders() {
  std::fill(std::begin(pending_sample), std::end(pending_sample), kNothingPending);
  std::fill(std::begin(run_length), std::end(run_length), kRunCut);
}

// The lines' samples are independent of one another, so each channel's are coded in one go, in
// the order they came.
void ProcessFrame() {
  if (read_position == write_position) return;
  if (++read_position > kRingSlots) read_position = 1;
  FrameSamples split;
  SplitByChannel(SlotData(read_position), slot_length[read_position - 1], split);
  for (int c = 0; c < kChannels; ++c) {
    if (split.count[c] == 0 && split.last_without_sample != c) continue;
    ChannelRecord& channel = channel_table[c];
    // Until the service has ended a put-down call, the channel's pairs are passed over whole.
    if (channel.state > kRecording) continue;
    channel.silence_count = 0;
    if (channel.state == kIdle) StartCall(channel);
    CodeSamples(c, split.samples[c], split.count[c]);
    if (split.last_without_sample == c && FillCount(c, current_block[c]) == kBlockBytes) {
      SwitchBlock(c);
    }
  }
}

}  // namespace linerec
