// SPDX-License-Identifier: MIT
// The ISA I/O space: devices claim ranges of ports; a read of an unclaimed port floats to 0xFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t ReadPort(uint16_t port) { return 0xFF; }
  virtual void WritePort(uint16_t port, uint8_t value) {}
  // A run of `count` reads of one port in a single call, as REP INSB does them. A device may take
  // it only where its reads neither schedule events nor raise interrupt requests, so that the
  // run gives what the reads one by one would; the others return false and are read one by one.
  virtual bool ReadPortRun(uint16_t port, uint8_t* bytes, size_t count) { return false; }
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
  // False when the port's device wants its reads one at a time.
  bool ReadRun(uint16_t port, uint8_t* bytes, size_t count) const;
  void Write(uint16_t port, uint8_t value) const {
    if (PortDevice* device = devices_[port]) device->WritePort(port, value);
  }

 private:
  std::vector<PortDevice*> devices_;
};

}  // namespace pc
