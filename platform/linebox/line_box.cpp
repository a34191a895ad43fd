// SPDX-License-Identifier: MIT
#include "platform/linebox/line_box.h"

#include <algorithm>
#include <cstring>

#include "platform/linebox/private/random.h"
#include "platform/linebox/private/sample_stream.h"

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

}  // namespace

struct LineBox::LineState {
  Occurrences calls;  // in samples counted from the box's first frame
  SampleStream stream;
  uint64_t stream_serial = UINT64_MAX;  // the call occurrence the stream is playing
  int64_t stream_at = 0;                // the line's sample the stream gives next
};

LineBox::LineBox(pc::Machine& machine, BoxProgram program)
    : machine_(machine),
      program_(std::move(program)),
      lines_(kLines),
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
  const int64_t cycle_samples = DurationSamples(program_.cycle_ns);
  std::array<std::vector<Occurrence>, kLines> calls;
  for (size_t i = 0; i < program_.calls.size(); ++i) {
    const Call& call = program_.calls[i];
    if (call.line < 1 || call.line > kLines) continue;
    int64_t begin = FirstSampleAtOrAfter(call.start_ns - start_ns_);
    calls[call.line - 1].push_back({begin, begin + DurationSamples(call.duration_ns), int(i)});
  }
  for (int line = 0; line < kLines; ++line) {
    lines_[line].calls = Occurrences(std::move(calls[line]), cycle_samples);
  }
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

uint8_t LineBox::StatusLines() const { return kRestingStatusLines | status_bit_; }

void LineBox::ScheduleFrame() {
  frame_event_ = machine_.Schedule(FrameStartNs(next_frame_), [this](int64_t) { SendFrame(); });
  frame_event_pending_ = true;
}

void LineBox::ToggleStatus() {
  ++toggles_;
  const int64_t offset_ns = toggles_ * kStatusTogglePeriodNs;
  const Occurrence* still = still_status_.From(offset_ns);
  if (!still || still->begin > offset_ns) status_bit_ ^= pc::kStatusBit3;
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
  for (int line = 0; line < kLines; ++line) {
    uint8_t samples[kSamplesPerLinePerFrame];
    uint32_t due = TakeSamples(lines_[line], k * kSamplesPerLinePerFrame, samples);
    if (due == 0) continue;
    for (int j = 0; j < kSamplesPerLinePerFrame; ++j) {
      if (!(due & (1u << j))) continue;
      uint8_t* pair = frame + kSyncBytes + 2 * (j * kLines + line);
      pair[0] = uint8_t(line);
      pair[1] = samples[j];
      if (record && recording_) sent_[line].push_back(samples[j]);
    }
  }
}

// The samples of the frame's 14 that the line's calls have, as a bit mask by position.
uint32_t LineBox::TakeSamples(LineState& line, int64_t first_sample, uint8_t* samples) {
  const int64_t end_sample = first_sample + kSamplesPerLinePerFrame;
  uint32_t due = 0;
  int64_t n = first_sample;
  while (n < end_sample) {
    const Occurrence* call = line.calls.From(n);
    if (!call || call->begin >= end_sample) break;
    if (call->begin > n) n = call->begin;
    if (call->serial != line.stream_serial) {
      line.stream.Reset(program_.calls[call->index].source);
      line.stream_serial = call->serial;
      line.stream_at = call->begin;
    }
    if (line.stream_at < n) line.stream.Skip(n - line.stream_at);  // a call begun before Start
    const int run = int(std::min(end_sample, call->end) - n);
    const int j = int(n - first_sample);
    line.stream.Generate(samples + j, run);
    line.stream_at = n + run;
    due |= ((1u << run) - 1) << j;
    n += run;
  }
  return due;
}

const uint8_t* LineBox::TableRun(const std::vector<uint8_t>& table, int64_t k) const {
  return table.data() + size_t((k * kTableStride) % int64_t(kTableBytes));
}

}  // namespace linebox
