// SPDX-License-Identifier: MIT
#include "platform/pc/pit.h"

#include "platform/pc/machine.h"
#include "platform/pc/pic.h"

namespace pc {

Pit::Pit(Machine& machine) : machine_(machine), ports_(*this) {
  timer_ports_ = machine.Ports().Register(kPitChannel0Port, 4, &ports_);
  control_port_ = machine.Ports().Register(kSystemControlPort, 1, &ports_);
}

Pit::~Pit() {
  if (ticking_) machine_.Cancel(tick_event_);
}

void Pit::PowerOn() {
  channel0_divisor_ = kBiosDivisor;
  channel0_loaded_ns_ = machine_.NowNs();
  next_tick_index_ = 1;
  ScheduleTick();
}

int64_t Pit::TickTimeNs(uint64_t index) const {
  __int128 ns = static_cast<__int128>(index) * channel0_divisor_ * 1'000'000'000 / kInputHz;
  return channel0_loaded_ns_ + static_cast<int64_t>(ns);
}

void Pit::ScheduleTick() {
  if (ticking_) machine_.Cancel(tick_event_);
  ticking_ = true;
  tick_event_ = machine_.Schedule(TickTimeNs(next_tick_index_), [this](int64_t) {
    ticking_ = false;
    ++next_tick_index_;
    ScheduleTick();
    machine_.Pics().RaiseIrq(kTimerIrq);
  });
}

double Pit::SpeakerHz() const { return speaker_on_ ? speaker_hz_ : 0.0; }

void Pit::LoadChannel(int channel, uint16_t value) {
  uint32_t divisor = value == 0 ? 65'536u : value;
  if (channel == 0) {
    channel0_divisor_ = divisor;
    channel0_loaded_ns_ = machine_.NowNs();
    next_tick_index_ = 1;
    ScheduleTick();
  } else if (channel == 2) {
    channel2_divisor_ = divisor;
    UpdateSpeaker();
  }
}

void Pit::UpdateSpeaker() {
  bool on = (system_control_ & kSpeakerGate) && (system_control_ & kSpeakerData) &&
            channel2_divisor_ != 0;
  double hz = on ? double(kInputHz) / channel2_divisor_ : 0.0;
  if (on == speaker_on_ && hz == speaker_hz_) return;
  speaker_on_ = on;
  speaker_hz_ = hz;
  if (speaker_listener_) speaker_listener_(on, hz);
  for (const auto& listener : more_speaker_listeners_) listener(on, hz);
}

uint8_t Pit::Ports::ReadPort(uint16_t port) {
  if (port == kSystemControlPort) return pit_.system_control_;
  if (port == kPitControlPort) return 0xFF;
  Channel& ch = pit_.channels_[port - kPitChannel0Port];
  // Counter read-back is not modelled; a latched read returns the reload value.
  uint16_t value = ch.latch;
  bool high = ch.access == 2 || (ch.access == 3 && ch.expect_high);
  if (ch.access == 3) ch.expect_high = !ch.expect_high;
  return high ? uint8_t(value >> 8) : uint8_t(value & 0xFF);
}

void Pit::Ports::WritePort(uint16_t port, uint8_t value) {
  if (port == kSystemControlPort) {
    pit_.system_control_ = value & 0x0F;
    pit_.UpdateSpeaker();
    return;
  }
  if (port == kPitControlPort) {
    int channel = value >> 6;
    uint8_t access = (value >> 4) & 3;
    if (channel == 3 || access == 0) return;  // read-back and counter latch commands
    pit_.channels_[channel].access = access;
    pit_.channels_[channel].expect_high = false;
    return;
  }
  int channel = port - kPitChannel0Port;
  Channel& ch = pit_.channels_[channel];
  switch (ch.access) {
    case 1:
      ch.latch = value;
      pit_.LoadChannel(channel, ch.latch);
      break;
    case 2:
      ch.latch = uint16_t(value << 8);
      pit_.LoadChannel(channel, ch.latch);
      break;
    default:
      if (!ch.expect_high) {
        ch.latch = (ch.latch & 0xFF00) | value;
        ch.expect_high = true;
      } else {
        ch.latch = uint16_t((ch.latch & 0x00FF) | (value << 8));
        ch.expect_high = false;
        pit_.LoadChannel(channel, ch.latch);
      }
  }
}

}  // namespace pc
