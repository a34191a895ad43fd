// SPDX-License-Identifier: MIT
// The ISA I/O space: devices claim ranges of ports; a read of an unclaimed port floats to 0xFF.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t ReadPort(uint16_t port) { return 0xFF; }
  virtual void WritePort(uint16_t port, uint8_t value) {}
};

class PortBus {
 public:
  // Claims `count` byte ports from `first` for a device; destroying the handle gives them back.
  class Registration {
   public:
    Registration() = default;
    Registration(PortBus* bus, uint16_t first, uint16_t count)
        : bus_(bus), first_(first), count_(count) {}
    Registration(Registration&& other) noexcept { *this = std::move(other); }
    Registration& operator=(Registration&& other) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() { Release(); }
    void Release();

   private:
    PortBus* bus_ = nullptr;
    uint16_t first_ = 0;
    uint16_t count_ = 0;
  };

  PortBus() : devices_(0x10000, nullptr) {}

  [[nodiscard]] Registration Register(uint16_t first, uint16_t count, PortDevice* device);

  uint8_t Read(uint16_t port) const {
    PortDevice* device = devices_[port];
    return device ? device->ReadPort(port) : 0xFF;
  }
  void Write(uint16_t port, uint8_t value) const {
    if (PortDevice* device = devices_[port]) device->WritePort(port, value);
  }

 private:
  std::vector<PortDevice*> devices_;
};

}  // namespace pc
