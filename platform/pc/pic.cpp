// SPDX-License-Identifier: MIT
#include "platform/pc/pic.h"

#include <bit>

namespace pc {
namespace {

constexpr uint8_t kOcw3Marker = 0x08;  // bits 4..3 = 01 tell OCW3 from OCW2
constexpr uint8_t kIcw1Marker = 0x10;  // bit 4 starts an initialisation sequence
constexpr uint8_t kOcw3ReadRegister = 0x02;
constexpr uint8_t kOcw3ReadIsr = 0x01;
constexpr uint8_t kEoiBit = 0x20;
constexpr uint8_t kSpecificBit = 0x40;

}  // namespace

Pic::Pic(PortBus& bus, std::function<void(bool)> on_intr)
    : on_intr_(std::move(on_intr)), ports_(*this) {
  master_ports_ = bus.Register(kMasterCommandPort, 2, &ports_);
  slave_ports_ = bus.Register(kSlaveCommandPort, 2, &ports_);
}

void Pic::RaiseIrq(int line) {
  if (line < 8) {
    chips_[0].irr |= uint8_t(1u << line);
  } else {
    chips_[1].irr |= uint8_t(1u << (line - 8));
  }
  Update();
}

void Pic::SetMasks(uint8_t master, uint8_t slave) {
  chips_[0].imr = master;
  chips_[1].imr = slave;
  Update();
}

// The first line, in priority order, that is requesting or in service decides: a request
// there interrupts, a line in service (of equal or higher priority) holds all below it back.
int Pic::Deliverable(const Chip& chip, uint8_t extra_requests) {
  uint8_t requests = uint8_t((chip.irr | extra_requests) & ~chip.imr);
  uint8_t either = requests | chip.isr;
  if (either == 0) return -1;
  int line = std::countr_zero(either);
  return (chip.isr >> line) & 1 ? -1 : line;
}

bool Pic::SlaveRequesting() const { return Deliverable(chips_[1], 0) >= 0; }

void Pic::Update() {
  uint8_t cascade = SlaveRequesting() ? uint8_t(1u << kCascadeLine) : 0;
  bool intr = Deliverable(chips_[0], cascade) >= 0;
  if (intr != intr_) {
    intr_ = intr;
    if (on_intr_) on_intr_(intr);
  }
}

uint8_t Pic::Acknowledge() {
  uint8_t cascade = SlaveRequesting() ? uint8_t(1u << kCascadeLine) : 0;
  int line = Deliverable(chips_[0], cascade);
  uint8_t vector;
  if (line < 0) {
    vector = kMasterVectorBase + 7;  // a request that went away: the 8259 answers IRQ 7
  } else if (line == kCascadeLine && cascade) {
    int slave_line = Deliverable(chips_[1], 0);
    chips_[1].irr &= uint8_t(~(1u << slave_line));
    chips_[1].isr |= uint8_t(1u << slave_line);
    chips_[0].irr &= uint8_t(~(1u << kCascadeLine));
    chips_[0].isr |= uint8_t(1u << kCascadeLine);
    vector = uint8_t(kSlaveVectorBase + slave_line);
  } else {
    chips_[0].irr &= uint8_t(~(1u << line));
    chips_[0].isr |= uint8_t(1u << line);
    vector = uint8_t(kMasterVectorBase + line);
  }
  Update();
  return vector;
}

void Pic::WriteCommand(Chip& chip, uint8_t value) {
  if (value & kIcw1Marker) return;  // the BIOS programmed the chips; a reprogram is not modelled
  if ((value & 0x18) == kOcw3Marker) {
    if (value & kOcw3ReadRegister) chip.read_isr = value & kOcw3ReadIsr;
    return;
  }
  if (!(value & kEoiBit)) return;
  if (value & kSpecificBit) {
    chip.isr &= uint8_t(~(1u << (value & 7)));
  } else {
    for (int line = 0; line < 8; ++line) {
      if (chip.isr & (1u << line)) {
        chip.isr &= uint8_t(~(1u << line));
        break;
      }
    }
  }
  Update();
}

uint8_t Pic::Ports::ReadPort(uint16_t port) {
  Chip& chip = pic_.chips_[port >= kSlaveCommandPort ? 1 : 0];
  if (port & 1) return chip.imr;
  return chip.read_isr ? chip.isr : chip.irr;
}

void Pic::Ports::WritePort(uint16_t port, uint8_t value) {
  Chip& chip = pic_.chips_[port >= kSlaveCommandPort ? 1 : 0];
  if (port & 1) {
    chip.imr = value;
    pic_.Update();
  } else {
    pic_.WriteCommand(chip, value);
  }
}

}  // namespace pc
