// SPDX-License-Identifier: MIT
// The 8254 programmable interval timer. Its input runs at 1,193,182 Hz (the 14.31818 MHz colour
// burst crystal divided by 12). Channel 0 drives IRQ 0; the BIOS loads it with divisor 65,536,
// which gives the 18.2065 Hz tick. Channel 2 drives the speaker through port 0x61: bit 0 gates the
// channel, bit 1 lets its square wave reach the speaker.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pc/event_queue.h"
#include "platform/pc/port_bus.h"

namespace pc {

class Machine;

inline constexpr uint16_t kPitChannel0Port = 0x40;
inline constexpr uint16_t kPitChannel2Port = 0x42;
inline constexpr uint16_t kPitControlPort = 0x43;
inline constexpr uint16_t kSystemControlPort = 0x61;
inline constexpr uint8_t kPitChannel2SquareWave = 0xB6;  // channel 2, low then high byte, mode 3
inline constexpr uint8_t kSpeakerGate = 0x01;
inline constexpr uint8_t kSpeakerData = 0x02;
inline constexpr int kTimerIrq = 0;

class Pit {
 public:
  static constexpr int64_t kInputHz = 1'193'182;
  static constexpr uint32_t kBiosDivisor = 65'536;

  explicit Pit(Machine& machine);
  ~Pit();

  // Starts channel 0 ticking, as the BIOS does at power-on.
  void PowerOn();
  // Time of the `index`-th tick after channel 0 was last loaded.
  int64_t TickTimeNs(uint64_t index) const;

  bool SpeakerOn() const { return speaker_on_; }
  double SpeakerHz() const;
  // Told each time the speaker starts, stops or changes pitch.
  void SetSpeakerListener(std::function<void(bool on, double hz)> listener) {
    speaker_listener_ = std::move(listener);
  }
  // A listener of its own for whoever must hear the speaker beside the one above (the event log
  // beside a speaker log or a test); told after it, for as long as the timer lives.
  void AddSpeakerListener(std::function<void(bool on, double hz)> listener) {
    more_speaker_listeners_.push_back(std::move(listener));
  }

 private:
  class Ports : public PortDevice {
   public:
    explicit Ports(Pit& pit) : pit_(pit) {}
    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;

   private:
    Pit& pit_;
  };
  struct Channel {
    uint8_t access = 3;  // 1 low byte, 2 high byte, 3 low then high
    bool expect_high = false;
    uint16_t latch = 0;
  };

  void LoadChannel(int channel, uint16_t value);
  void ScheduleTick();
  void UpdateSpeaker();

  Machine& machine_;
  Channel channels_[3];
  uint32_t channel0_divisor_ = kBiosDivisor;
  int64_t channel0_loaded_ns_ = 0;
  uint64_t next_tick_index_ = 1;
  EventQueue::EventId tick_event_ = 0;
  bool ticking_ = false;
  uint32_t channel2_divisor_ = 0;
  uint8_t system_control_ = 0;
  bool speaker_on_ = false;
  double speaker_hz_ = 0;
  std::function<void(bool, double)> speaker_listener_;
  std::vector<std::function<void(bool, double)>> more_speaker_listeners_;
  Ports ports_;
  PortBus::Registration timer_ports_;
  PortBus::Registration control_port_;
};

}  // namespace pc
