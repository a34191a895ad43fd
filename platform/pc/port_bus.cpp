// SPDX-License-Identifier: MIT
#include "platform/pc/port_bus.h"

#include <cstring>
#include <stdexcept>

namespace pc {

PortBus::Registration& PortBus::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    Release();
    bus_ = other.bus_;
    first_ = other.first_;
    count_ = other.count_;
    other.bus_ = nullptr;
  }
  return *this;
}

void PortBus::Registration::Release() {
  if (!bus_) return;
  for (uint32_t p = first_; p < uint32_t{first_} + count_; ++p) bus_->devices_[p] = nullptr;
  bus_ = nullptr;
}

bool PortBus::ReadRun(uint16_t port, uint8_t* bytes, size_t count) const {
  PortDevice* device = devices_[port];
  if (device) return device->ReadPortRun(port, bytes, count);
  std::memset(bytes, 0xFF, count);
  return true;
}

PortBus::Registration PortBus::Register(uint16_t first, uint16_t count, PortDevice* device) {
  for (uint32_t p = first; p < uint32_t{first} + count; ++p) {
    if (devices_[p]) throw std::logic_error("I/O port claimed twice");
  }
  for (uint32_t p = first; p < uint32_t{first} + count; ++p) devices_[p] = device;
  return Registration(this, first, count);
}

}  // namespace pc
