// SPDX-License-Identifier: MIT
// The line box on LPT1: once per frame it pulses ACK, which the port turns into IRQ 7, and
// answers the EPP data reads that follow with the frame's bytes, one per read cycle. While it
// works it changes its nERROR line (status bit 3) every quarter of a second; a supervisor that
// sees the line stand still knows the box has stopped. What it sends comes from a BoxProgram:
// calls on its eight lines or the lines of a capture device (its LineSource), faults of its own,
// or a replay of captured bytes.
// The machine outlives the box, which takes its events off the machine's schedule when it goes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/linebox/box_program.h"
#include "platform/linebox/frame_format.h"
#include "platform/linebox/line_source.h"
#include "platform/linebox/occurrences.h"
#include "platform/pc/event_queue.h"
#include "platform/pc/machine.h"
#include "platform/pc/parallel_port.h"

namespace linebox {

class LineBox : public pc::ParallelPeripheral {
 public:
  static constexpr int kSampleRateHz = linebox::kSampleRateHz;
  static constexpr int kLines = linebox::kLines;
  static constexpr int kPairsPerFrame = linebox::kPairsPerFrame;
  static constexpr int kFrameBytes = linebox::kFrameBytes;
  static constexpr uint8_t kSyncByte = linebox::kSyncByte;

  LineBox(pc::Machine& machine, BoxProgram program);
  ~LineBox() override;
  LineBox(const LineBox&) = delete;
  LineBox& operator=(const LineBox&) = delete;

  // Plugs the box into LPT1 and switches it on: frame 0 goes out now. Times in the program are of
  // the machine's clock, so calls that began before now have lost their first samples.
  void Start();

  uint8_t ReadEppData() override;
  void ReadEppRun(uint8_t* bytes, size_t count) override;
  uint8_t StatusLines() const override;

  // Start of frame `k` on the machine's clock (after Start).
  int64_t FrameStartNs(int64_t k) const { return start_ns_ + FrameOffsetNs(k); }
  // Interrupts requested so far (garbage and filler frames and raw records included).
  uint64_t FramesSent() const { return frames_sent_; }
  // Frames replaced by the next one before they had been read to the end: their samples are
  // lost to the reader.
  uint64_t FramesOverrun() const { return frames_overrun_; }
  // Keeps every sample that goes out in a frame, per line, for tests; off by default so that a
  // long run does not grow.
  void RecordSentSamples(bool enabled) { recording_ = enabled; }
  // Line 1..8.
  const std::vector<uint8_t>& SentSamples(int line) const { return sent_[line - 1]; }
  // Where the lines' samples come from (after Start; nullptr for raw replay and off).
  LineSource* Source() { return source_.get(); }
  // Why the box's capture device is not working now, in the host's words ("ALSA device
  // 'hw:CARD=USB' cannot be opened for capture: No such device"); "" while it works, and for a
  // box without one.
  std::string FaultReason() const;
  // The backlogs a capture device handed over after a host stall, which the box left out so that
  // the lines go on with current sound: how many, and the seconds of sound they held.
  struct LeftOut {
    uint64_t backlogs = 0;
    double seconds = 0;
  };
  LeftOut LeftOutBacklogs() const;

 private:
  void SendFrame();
  void ToggleStatus();
  void ScheduleFrame();
  void SendRawRecord();
  void BuildFrame(int64_t k, bool record);
  const uint8_t* TableRun(const std::vector<uint8_t>& table, int64_t k) const;

  pc::Machine& machine_;
  BoxProgram program_;
  bool started_ = false;
  int64_t start_ns_ = 0;

  std::array<uint8_t, kFrameBytes> frame_{};
  int frame_length_ = 0;  // bytes of the pending frame; 0 when none is pending
  int read_position_ = 0;
  int64_t next_frame_ = 0;
  uint64_t frames_sent_ = 0;
  uint64_t frames_overrun_ = 0;

  bool frame_event_pending_ = false;
  pc::EventQueue::EventId frame_event_ = 0;
  pc::EventQueue::EventId toggle_event_ = 0;
  int64_t toggles_ = 0;
  uint8_t status_bit_ = 0;

  std::unique_ptr<LineSource> source_;
  FrameSamples frame_samples_{};
  Occurrences faults_;        // in nanoseconds from the first frame
  Occurrences still_status_;  // the faults that hold status bit 3
  std::vector<uint8_t> filler_;
  std::vector<uint8_t> garbage_;

  bool recording_ = false;
  std::array<std::vector<uint8_t>, kLines> sent_;
};

}  // namespace linebox
