// SPDX-License-Identifier: MIT
// LPT1 at 0x378, an ECP/EPP capable port. The registers:
//   base+0 data, base+1 status, base+2 control, base+3 EPP address, base+4..7 EPP data,
//   base+0x400 ECP FIFO, base+0x401 configuration B, base+0x402 extended control (ECR).
// Status bits 3..7 are the peripheral's lines (bit 7 is the inverted BUSY pin); bit 0 is the EPP
// time-out flag. An EPP data read performs one handshake with the peripheral, only while the ECR
// selects EPP mode. The peripheral's ACK pulse raises IRQ 7 while control bit 4 enables it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/port_bus.h"

namespace pc {

class Machine;

inline constexpr uint16_t kLpt1Base = 0x378;
inline constexpr uint16_t kLpt1Status = kLpt1Base + 1;
inline constexpr uint16_t kLpt1Control = kLpt1Base + 2;
inline constexpr uint16_t kLpt1EppData = kLpt1Base + 4;
inline constexpr uint16_t kLpt1ExtendedControl = kLpt1Base + 0x402;
inline constexpr int kParallelIrq = 7;

inline constexpr uint8_t kStatusEppTimeout = 0x01;
inline constexpr uint8_t kStatusBit3 = 0x08;  // nERROR pin; the line box toggles it while alive
inline constexpr uint8_t kControlIrqEnable = 0x10;
inline constexpr uint8_t kControlDirectionInput = 0x20;
inline constexpr uint8_t kEcrModeMask = 0xE0;
inline constexpr uint8_t kEcrModeEpp = 0x80;  // ECR bits 7..5 = 100

// A device on the far end of the cable. Every line has the idle default of an empty socket.
class ParallelPeripheral {
 public:
  virtual ~ParallelPeripheral() = default;
  // One EPP data read cycle. 0xFF is what a floating bus reads. The cycle is answered from what
  // the peripheral holds: it schedules nothing and raises no interrupt, so a REP INSB's run of
  // cycles may be taken at once (ReadEppRun).
  virtual uint8_t ReadEppData() { return 0xFF; }
  // `count` read cycles back to back; a peripheral that keeps its bytes in a buffer can hand them
  // over in one go.
  virtual void ReadEppRun(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) bytes[i] = ReadEppData();
  }
  // Status pins as they appear in bits 3..7 of the status register.
  virtual uint8_t StatusLines() const { return 0x78; }
  virtual void WriteControl(uint8_t value) {}
  virtual void WriteData(uint8_t value) {}
};

class ParallelPort {
 public:
  explicit ParallelPort(Machine& machine);

  void Attach(ParallelPeripheral* peripheral) { peripheral_ = peripheral; }
  ParallelPeripheral* Peripheral() const { return peripheral_; }
  // The peripheral's ACK pulse: an interrupt request when the port lets it through.
  void PulseAck();

  uint8_t Control() const { return control_; }
  uint8_t ExtendedControl() const { return ecr_; }
  bool EppMode() const { return (ecr_ & kEcrModeMask) == kEcrModeEpp; }

 private:
  class Ports : public PortDevice {
   public:
    explicit Ports(ParallelPort& port) : port_(port) {}
    uint8_t ReadPort(uint16_t port) override;
    void WritePort(uint16_t port, uint8_t value) override;

   private:
    ParallelPort& port_;
  };
  // The EPP data registers get a device of their own: the box's frames are read through them,
  // hundreds of thousands of times a second.
  class EppDataPorts : public PortDevice {
   public:
    explicit EppDataPorts(ParallelPort& port) : port_(port) {}
    uint8_t ReadPort(uint16_t port) override;
    bool ReadPortRun(uint16_t port, uint8_t* bytes, size_t count) override;

   private:
    ParallelPort& port_;
  };

  Machine& machine_;
  ParallelPeripheral* peripheral_ = nullptr;
  ParallelPeripheral nothing_;
  uint8_t data_ = 0;
  uint8_t control_ = 0x0C;  // INIT inactive, SELECT IN asserted, as the BIOS leaves it
  uint8_t ecr_ = 0x15;      // standard mode, FIFO empty
  bool timeout_ = false;
  Ports ports_;
  EppDataPorts epp_data_ports_;
  PortBus::Registration spp_ports_;
  PortBus::Registration epp_ports_;
  PortBus::Registration ecp_ports_;
};

}  // namespace pc
