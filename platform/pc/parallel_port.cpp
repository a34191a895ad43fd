// SPDX-License-Identifier: MIT
#include "platform/pc/parallel_port.h"

#include "platform/pc/machine.h"
#include "platform/pc/pic.h"

namespace pc {
namespace {

constexpr uint8_t kStatusReservedBits = 0x06;  // read as ones on the chipsets of the period
constexpr uint8_t kEcrWritableBits = 0xFC;     // bits 1..0 report the FIFO and are read-only
constexpr uint8_t kEcrFifoEmpty = 0x01;

}  // namespace

ParallelPort::ParallelPort(Machine& machine)
    : machine_(machine), ports_(*this), epp_data_ports_(*this) {
  spp_ports_ = machine.Ports().Register(kLpt1Base, 4, &ports_);
  epp_ports_ = machine.Ports().Register(kLpt1EppData, 4, &epp_data_ports_);
  ecp_ports_ = machine.Ports().Register(kLpt1Base + 0x400, 3, &ports_);
}

void ParallelPort::PulseAck() {
  if (control_ & kControlIrqEnable) machine_.Pics().RaiseIrq(kParallelIrq);
}

uint8_t ParallelPort::Ports::ReadPort(uint16_t port) {
  ParallelPort& p = port_;
  ParallelPeripheral& peripheral = p.peripheral_ ? *p.peripheral_ : p.nothing_;
  switch (port - kLpt1Base) {
    case 0:
      return p.data_;
    case 1:
      return uint8_t((peripheral.StatusLines() & 0xF8) | kStatusReservedBits |
                     (p.timeout_ ? kStatusEppTimeout : 0));
    case 2:
      return uint8_t(p.control_ | 0xC0);
    case 0x402:
      return uint8_t((p.ecr_ & kEcrWritableBits) | kEcrFifoEmpty);
    default:
      return 0xFF;
  }
}

uint8_t ParallelPort::EppDataPorts::ReadPort(uint16_t port) {
  ParallelPort& p = port_;
  if (!p.EppMode()) return 0xFF;
  if (!p.peripheral_) {
    p.timeout_ = true;  // nobody answers the handshake
    return 0xFF;
  }
  return p.peripheral_->ReadEppData();
}

bool ParallelPort::EppDataPorts::ReadPortRun(uint16_t port, uint8_t* bytes, size_t count) {
  ParallelPort& p = port_;
  if (p.EppMode() && p.peripheral_) {
    p.peripheral_->ReadEppRun(bytes, count);
  } else {
    for (size_t i = 0; i < count; ++i) bytes[i] = ReadPort(port);
  }
  return true;
}

void ParallelPort::Ports::WritePort(uint16_t port, uint8_t value) {
  ParallelPort& p = port_;
  switch (port - kLpt1Base) {
    case 0:
      p.data_ = value;
      if (p.peripheral_) p.peripheral_->WriteData(value);
      break;
    case 1:
      if (value & kStatusEppTimeout) p.timeout_ = false;  // cleared by writing a one on most chips
      break;
    case 2:
      p.control_ = value & 0x3F;
      if (p.peripheral_) p.peripheral_->WriteControl(p.control_);
      break;
    case 0x402:
      p.ecr_ = value & kEcrWritableBits;
      break;
    default:
      break;
  }
}

}  // namespace pc
