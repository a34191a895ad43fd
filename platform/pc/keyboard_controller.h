// SPDX-License-Identifier: MIT
// The 8042 keyboard controller as a program sees it: scan codes (set 1, as translated by the
// controller) arrive one at a time in the output buffer at port 0x60, each with an IRQ 1. The
// keyboard sends serially, so the next byte follows about a millisecond after the last one was
// read; reading port 0x60 again before that returns the same byte.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/pc/event_queue.h"
#include "platform/pc/port_bus.h"

namespace pc {

class Machine;

inline constexpr uint16_t kKeyboardDataPort = 0x60;
inline constexpr uint16_t kKeyboardStatusPort = 0x64;
inline constexpr uint8_t kKeyboardOutputFull = 0x01;
inline constexpr int kKeyboardIrq = 1;
inline constexpr uint8_t kBreakBit = 0x80;  // a break code is the make code with bit 7 set
inline constexpr uint8_t kExtendedPrefix = 0xE0;

class KeyboardController {
 public:
  static constexpr int64_t kByteIntervalNs = 1'000'000;

  explicit KeyboardController(Machine& machine);
  ~KeyboardController();

  // Queues bytes as the keyboard sends them (make codes, break codes, prefixes).
  void Send(uint8_t scan_code);
  size_t Waiting() const { return queue_.size(); }

 private:
  class Ports : public PortDevice {
   public:
    explicit Ports(KeyboardController& kbc) : kbc_(kbc) {}
    uint8_t ReadPort(uint16_t port) override;

   private:
    KeyboardController& kbc_;
  };

  void ScheduleNext(int64_t delay_ns);
  void LoadNext();

  Machine& machine_;
  std::deque<uint8_t> queue_;
  uint8_t output_ = 0;
  bool output_full_ = false;
  bool load_scheduled_ = false;
  EventQueue::EventId load_event_ = 0;
  Ports ports_;
  PortBus::Registration data_port_;
  PortBus::Registration status_port_;
};

}  // namespace pc
