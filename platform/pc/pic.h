// SPDX-License-Identifier: MIT
// The two 8259A interrupt controllers of an AT, as the BIOS leaves them programmed: master at
// 0x20/0x21 with vectors 8..0x0F, slave at 0xA0/0xA1 with vectors 0x70..0x77, cascaded on the
// master's IRQ 2, edge triggered, fully nested priority (IRQ 0 highest, the slave's lines in the
// place of IRQ 2). Only what DOS programs do with them is modelled: masks, non-specific and
// specific EOI, and reading IRR/ISR through OCW3.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/pc/port_bus.h"

namespace pc {

inline constexpr uint16_t kMasterCommandPort = 0x20;
inline constexpr uint16_t kMasterMaskPort = 0x21;
inline constexpr uint16_t kSlaveCommandPort = 0xA0;
inline constexpr uint16_t kSlaveMaskPort = 0xA1;
inline constexpr uint8_t kNonSpecificEoi = 0x20;
inline constexpr uint8_t kMasterVectorBase = 0x08;
inline constexpr uint8_t kSlaveVectorBase = 0x70;
inline constexpr int kCascadeLine = 2;

class Pic {
 public:
  // `on_intr` is told whenever the INTR line to the CPU changes.
  Pic(PortBus& bus, std::function<void(bool)> on_intr);

  // An edge on IRQ line 0..15.
  void RaiseIrq(int line);

  // INTA: the vector of the highest-priority request, which moves from IRR to ISR.
  uint8_t Acknowledge();

  uint8_t MasterMask() const { return chips_[0].imr; }
  uint8_t SlaveMask() const { return chips_[1].imr; }
  uint8_t MasterInService() const { return chips_[0].isr; }
  void SetMasks(uint8_t master, uint8_t slave);

 private:
  struct Chip {
    uint8_t irr = 0;
    uint8_t isr = 0;
    uint8_t imr = 0xFF;
    bool read_isr = false;  // OCW3 selects what a read of the command port returns
  };
  class Ports : public PortDevice {
   public:
    explicit Ports(Pic& pic) : pic_(pic) {}
    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;

   private:
    Pic& pic_;
  };

  void WriteCommand(Chip& chip, uint8_t value);
  // Highest-priority line (0..7) of `chip` that may interrupt now, or -1.
  static int Deliverable(const Chip& chip, uint8_t extra_requests);
  bool SlaveRequesting() const;
  void Update();

  Chip chips_[2];
  bool intr_ = false;
  std::function<void(bool)> on_intr_;
  Ports ports_;
  PortBus::Registration master_ports_;
  PortBus::Registration slave_ports_;
};

}  // namespace pc
