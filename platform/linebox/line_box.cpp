// SPDX-License-Identifier: MIT
#include "platform/linebox/line_box.h"

#include <algorithm>
#include <cstring>

#include "platform/linebox/capture_lines.h"
#include "platform/linebox/private/random.h"
#include "platform/linebox/private/scripted_lines.h"

namespace linebox {
namespace {

// The box drives only nERROR; its other status pins rest as an empty socket's do.
constexpr uint8_t kRestingStatusLines = 0x70;
// Filler and garbage come from fixed tables read at a different place each frame: varied, the
// same in every run, and no work per byte while the machine runs at full speed.
constexpr size_t kTableBytes = 8192;
constexpr int64_t kTableStride = 1237;  // prime, so frames walk the whole table
constexpr uint32_t kFillerSeed = 0x11FE;
constexpr uint32_t kGarbageSeed = 0x6A5B;
constexpr int kDataBytes = kFrameBytes - kSyncBytes;

std::vector<uint8_t> RandomTable(uint32_t seed, int low, int high) {
  Random random(seed);
  std::vector<uint8_t> table(kTableBytes + kFrameBytes);
  for (uint8_t& byte : table) byte = uint8_t(random.Between(low, high));
  return table;
}

// The samples of one line that a frame carries, in the order they are sent.
void KeepSent(uint32_t due, const uint8_t* samples, std::vector<uint8_t>& sent) {
  for (int j = 0; j < kSamplesPerLinePerFrame; ++j) {
    if (due & (1u << j)) sent.push_back(samples[j]);
  }
}

}  // namespace

LineBox::LineBox(pc::Machine& machine, BoxProgram program)
    : machine_(machine),
      program_(std::move(program)),
      filler_(RandomTable(kFillerSeed, kFirstFillerByte, kLastFillerByte)),
      // Random bytes without 0xFF can never hold four of it in a row.
      garbage_(RandomTable(kGarbageSeed, 0, 0xFE)) {}

LineBox::~LineBox() {
  if (!started_) return;
  if (frame_event_pending_) machine_.Cancel(frame_event_);
  machine_.Cancel(toggle_event_);
  if (machine_.Lpt1().Peripheral() == this) machine_.Lpt1().Attach(nullptr);
}

void LineBox::Start() {
  if (started_ || program_.kind == BoxProgram::Kind::kOff) return;
  started_ = true;
  start_ns_ = machine_.NowNs();
  if (program_.kind == BoxProgram::Kind::kAlsa || program_.kind == BoxProgram::Kind::kPulse) {
    source_ = std::make_unique<CaptureLines>(program_.capture);
  } else if (program_.kind != BoxProgram::Kind::kRaw) {
    source_ = std::make_unique<ScriptedLines>(program_, start_ns_);
  }
  if (source_) source_->Start();
  std::vector<Occurrence> faults;
  std::vector<Occurrence> still;
  for (size_t i = 0; i < program_.faults.size(); ++i) {
    const Fault& fault = program_.faults[i];
    Occurrence span{fault.start_ns - start_ns_, fault.start_ns - start_ns_ + fault.duration_ns,
                    int(i)};
    faults.push_back(span);
    if (fault.kind == Fault::Kind::kDead || fault.kind == Fault::Kind::kStuck) {
      still.push_back(span);
    }
  }
  faults_ = Occurrences(std::move(faults), program_.cycle_ns);
  still_status_ = Occurrences(std::move(still), program_.cycle_ns);
  machine_.Lpt1().Attach(this);
  ScheduleFrame();
  toggle_event_ =
      machine_.Schedule(start_ns_ + kStatusTogglePeriodNs, [this](int64_t) { ToggleStatus(); });
}

uint8_t LineBox::ReadEppData() {
  if (read_position_ < frame_length_) return frame_[read_position_++];
  frame_length_ = 0;  // read to its end, the frame is no longer pending
  return 0xFF;
}

// The same bytes as ReadEppData cycle by cycle: the pending frame's rest, then 0xFF once it has
// been read to its end.
void LineBox::ReadEppRun(uint8_t* bytes, size_t count) {
  const size_t left = size_t(std::max(0, frame_length_ - read_position_));
  const size_t taken = std::min(count, left);
  std::memcpy(bytes, frame_.data() + read_position_, taken);
  read_position_ += int(taken);
  if (taken < count) {
    frame_length_ = 0;
    std::memset(bytes + taken, 0xFF, count - taken);
  }
}

uint8_t LineBox::StatusLines() const { return kRestingStatusLines | status_bit_; }

std::string LineBox::FaultReason() const {
  bool captured =
      program_.kind == BoxProgram::Kind::kAlsa || program_.kind == BoxProgram::Kind::kPulse;
  if (!captured || !source_) return {};
  return static_cast<const CaptureLines&>(*source_).FaultReason();
}

LineBox::LeftOut LineBox::LeftOutBacklogs() const {
  bool captured =
      program_.kind == BoxProgram::Kind::kAlsa || program_.kind == BoxProgram::Kind::kPulse;
  if (!captured || !source_) return {};
  const CaptureCounts& counts = static_cast<const CaptureLines&>(*source_).Counts();
  return {counts.backlogs, counts.skipped_s};
}

void LineBox::ScheduleFrame() {
  frame_event_ = machine_.Schedule(FrameStartNs(next_frame_), [this](int64_t) { SendFrame(); });
  frame_event_pending_ = true;
}

void LineBox::ToggleStatus() {
  ++toggles_;
  const int64_t offset_ns = toggles_ * kStatusTogglePeriodNs;
  const Occurrence* still = still_status_.From(offset_ns);
  const bool working = !source_ || source_->Working();
  if (working && (!still || still->begin > offset_ns)) status_bit_ ^= pc::kStatusBit3;
  toggle_event_ = machine_.Schedule(start_ns_ + (toggles_ + 1) * kStatusTogglePeriodNs,
                                    [this](int64_t) { ToggleStatus(); });
}

void LineBox::SendFrame() {
  frame_event_pending_ = false;
  if (program_.kind == BoxProgram::Kind::kRaw) {
    SendRawRecord();
    return;
  }
  const int64_t k = next_frame_++;
  const int64_t offset_ns = FrameOffsetNs(k);
  const Occurrence* span = faults_.From(offset_ns);
  const Fault* fault = span && span->begin <= offset_ns ? &program_.faults[span->index] : nullptr;
  // The lines' calls go on whatever the box does with the frame: what it does not send is lost.
  BuildFrame(k, !fault || fault->kind == Fault::Kind::kStuck);
  ScheduleFrame();
  if (frame_length_ > 0 && read_position_ < frame_length_) ++frames_overrun_;
  read_position_ = 0;
  // Without its source the box has nothing to send: no interrupts, as a dead box.
  if (source_ && !source_->Working()) {
    frame_length_ = 0;
    return;
  }
  if (fault) {
    switch (fault->kind) {
      case Fault::Kind::kDead:
      case Fault::Kind::kSilent:
        frame_length_ = 0;
        return;
      case Fault::Kind::kGarbage:
        std::memcpy(frame_.data(), TableRun(garbage_, k), kFrameBytes);
        break;
      case Fault::Kind::kFiller:
        std::memcpy(frame_.data() + kSyncBytes, TableRun(filler_, k + 1), kDataBytes);
        break;
      case Fault::Kind::kStuck:
        break;
    }
  }
  frame_length_ = kFrameBytes;
  ++frames_sent_;
  machine_.Lpt1().PulseAck();
}

// After its last record the box falls quiet for good; only its status line goes on.
void LineBox::SendRawRecord() {
  const size_t at = size_t(next_frame_) * kFrameBytes;
  read_position_ = 0;
  if (at >= program_.raw.size()) {
    frame_length_ = 0;
    return;
  }
  frame_length_ = int(std::min<size_t>(kFrameBytes, program_.raw.size() - at));
  std::memcpy(frame_.data(), program_.raw.data() + at, size_t(frame_length_));
  ++next_frame_;
  ++frames_sent_;
  ScheduleFrame();
  machine_.Lpt1().PulseAck();
}

void LineBox::BuildFrame(int64_t k, bool record) {
  uint8_t* frame = frame_.data();
  std::memset(frame, kSyncByte, kSyncBytes);
  std::memcpy(frame + kSyncBytes, TableRun(filler_, k), kDataBytes);
  source_->TakeFrame(k, frame_samples_);
  const bool keep = record && recording_;
  for (int line = 0; line < kLines; ++line) {
    const uint32_t due = frame_samples_[line].due;
    if (due == 0) continue;
    const uint8_t* samples = frame_samples_[line].samples.data();
    // Sample j of the line goes into pair j * kLines + line.
    uint8_t* pair = frame + kSyncBytes + 2 * line;
    for (int j = 0; j < kSamplesPerLinePerFrame; ++j, pair += 2 * kLines) {
      if (!(due & (1u << j))) continue;
      pair[0] = uint8_t(line);
      pair[1] = samples[j];
    }
    if (keep) KeepSent(due, samples, sent_[line]);
  }
}

const uint8_t* LineBox::TableRun(const std::vector<uint8_t>& table, int64_t k) const {
  return table.data() + size_t((k * kTableStride) % int64_t(kTableBytes));
}

}  // namespace linebox
