// SPDX-License-Identifier: MIT
#include "platform/pc/keyboard_controller.h"

#include "platform/pc/machine.h"
#include "platform/pc/pic.h"

namespace pc {

KeyboardController::KeyboardController(Machine& machine) : machine_(machine), ports_(*this) {
  data_port_ = machine.Ports().Register(kKeyboardDataPort, 1, &ports_);
  status_port_ = machine.Ports().Register(kKeyboardStatusPort, 1, &ports_);
}

KeyboardController::~KeyboardController() {
  if (load_scheduled_) machine_.Cancel(load_event_);
}

void KeyboardController::Send(uint8_t scan_code) {
  queue_.push_back(scan_code);
  if (!output_full_ && !load_scheduled_) ScheduleNext(0);
}

void KeyboardController::ScheduleNext(int64_t delay_ns) {
  load_scheduled_ = true;
  load_event_ = machine_.Schedule(machine_.NowNs() + delay_ns, [this](int64_t) {
    load_scheduled_ = false;
    LoadNext();
  });
}

void KeyboardController::LoadNext() {
  if (output_full_ || queue_.empty()) return;
  output_ = queue_.front();
  queue_.pop_front();
  output_full_ = true;
  machine_.Pics().RaiseIrq(kKeyboardIrq);
}

uint8_t KeyboardController::Ports::ReadPort(uint16_t port) {
  KeyboardController& k = kbc_;
  if (port == kKeyboardStatusPort) return k.output_full_ ? kKeyboardOutputFull : 0;
  if (k.output_full_) {
    k.output_full_ = false;
    if (!k.queue_.empty() && !k.load_scheduled_) k.ScheduleNext(kByteIntervalNs);
  }
  return k.output_;
}

}  // namespace pc
