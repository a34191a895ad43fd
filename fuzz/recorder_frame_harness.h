// SPDX-License-Identifier: MIT
// The recorder's IRQ 7 handler and frame processing on a bare PC with a line box that answers
// EPP reads from a given byte stream, 228 bytes an interrupt, and a stand-in for the channel
// service that takes every queued block at once into memory. For the fuzz target and the
// frame benchmark: nothing but AcquireFrame, ProcessFrame and their data is involved.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/recording_format.h"
#include "platform/pc/machine.h"
#include "platform/pc/parallel_port.h"
#include "platform/pc/pc.h"
#include "recorder/private/acquisition.h"
#include "recorder/private/channels.h"
#include "recorder/private/frame_processing.h"
#include "recorder/private/ports.h"
#include "recorder/private/recorder_state.h"

namespace recorder_harness {

class StreamBox : public pc::ParallelPeripheral {
 public:
  void Load(std::span<const uint8_t> record) {
    record_ = record;
    at_ = 0;
  }
  uint8_t ReadEppData() override { return at_ < record_.size() ? record_[at_++] : 0xFF; }

 private:
  std::span<const uint8_t> record_;
  size_t at_ = 0;
};

class FrameHarness {
 public:
  FrameHarness() : scope_(machine_) {
    linerec::LoadSharedState();
    linerec::LoadChannelState();
    linerec::LoadAcquisitionState();
    linerec::LoadFrameProcessingState();
    linerec::ring_buffer = ring_.data();
    linerec::block_buffer = blocks_.data();
    for (int n = 0; n < linerec::kChannels; ++n) {
      linerec::channel_table[n].channel_number = uint8_t(n);
    }
    machine_.Lpt1().Attach(&box_);
    pc::Out8(linerec::kExtendedControlPort, linerec::kEcrEppNoDmaNoServiceInterrupt);
    pc::Out8(linerec::kControlPort, linerec::kControlInputIrqEnabled);
  }

  // One interrupt's worth of bytes.
  void Interrupt(std::span<const uint8_t> record) {
    box_.Load(record);
    linerec::AcquireFrame();
  }

  // The channel service's part: every queued block is written out, oldest first.
  void TakeQueuedBlocks(bool keep) {
    for (int c = 0; c < linerec::kChannels; ++c) {
      for (int slot = 0; slot < linerec::kQueueSlots; ++slot) {
        int block = linerec::block_queue[c][slot];
        if (block == 0) break;
        if (keep) Append(c, block, linerec::FillCount(c, block));
        linerec::FillCount(c, block) = 0;
        linerec::block_queue[c][slot] = 0;
      }
    }
  }

  // The end of every call, drained as the channel service drains it.
  void Flush() {
    for (int c = 0; c < linerec::kChannels; ++c) {
      linerec::DrainBlocks(c, linerec::QueueWalk::kUpToFirstEmptySlot,
                           [this, c](int block, uint16_t count) { Append(c, block, count); });
    }
  }

  const std::vector<uint8_t>& Written(int channel) const { return written_[size_t(channel)]; }

 private:
  void Append(int c, int block, uint16_t count) {
    const uint8_t* data = linerec::BlockData(c, block);
    written_[size_t(c)].insert(written_[size_t(c)].end(), data, data + count);
  }

  pc::Machine machine_;
  pc::MachineScope scope_;
  StreamBox box_;
  std::vector<uint8_t> ring_ = std::vector<uint8_t>(linerec::kFrameRingBytes);
  std::vector<uint8_t> blocks_ = std::vector<uint8_t>(linerec::kBlockBufferBytes);
  std::array<std::vector<uint8_t>, linerec::kChannels> written_;
};

}  // namespace recorder_harness
