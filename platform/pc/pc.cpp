// SPDX-License-Identifier: MIT
#include "platform/pc/pc.h"

#include "platform/pc/cost_model.h"
#include "platform/pc/pit.h"

namespace pc {

uint8_t In8(uint16_t port) {
  Machine& m = Machine::Current();
  m.Advance(cost::kPortIoNs);
  return m.Ports().Read(port);
}

void InsB(uint16_t port, uint8_t* bytes, size_t count) {
  Machine::Current().InputRun(port, bytes, count, cost::kPortIoNs);
}

void Out8(uint16_t port, uint8_t value) {
  Machine& m = Machine::Current();
  m.Advance(cost::kPortIoNs);
  m.Ports().Write(port, value);
}

void DisableInterrupts() {
  Machine& m = Machine::Current();
  m.Advance(cost::kInterruptFlagNs);
  m.SetInterruptFlag(false);
}

void EnableInterrupts() {
  Machine& m = Machine::Current();
  m.SetInterruptFlag(true);
  m.Advance(cost::kInterruptFlagNs);
}

bool InterruptsEnabled() { return Machine::Current().InterruptFlag(); }

InterruptHandler GetVector(uint8_t number) {
  Machine& m = Machine::Current();
  m.Advance(cost::kMemoryAccessNs);
  return m.Vector(number);
}

void SetVector(uint8_t number, InterruptHandler handler) {
  Machine& m = Machine::Current();
  m.Advance(cost::kMemoryAccessNs);
  m.SetVector(number, handler);
}

void CallInterrupt(InterruptHandler handler) { Machine::Current().CallAsInterrupt(handler); }

void Int(uint8_t number) { Machine::Current().SoftwareInterrupt(number); }

void Halt() { Machine::Current().Halt(); }

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  Machine& m = Machine::Current();
  m.Advance(cost::kMemoryAccessNs);
  return m.ReadByte(Machine::Linear(segment, offset));
}

void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  Machine& m = Machine::Current();
  m.Advance(cost::kMemoryAccessNs);
  m.WriteByte(Machine::Linear(segment, offset), value);
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  Machine& m = Machine::Current();
  m.Advance(cost::kMemoryAccessNs);
  return m.ReadWord(Machine::Linear(segment, offset));
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  Machine& m = Machine::Current();
  m.Advance(cost::kMemoryAccessNs);
  m.WriteWord(Machine::Linear(segment, offset), value);
}

void Sound(uint16_t hz) {
  if (hz < 19) hz = 19;  // below that the divisor does not fit in 16 bits
  uint16_t divisor = uint16_t(Pit::kInputHz / hz);
  Out8(kPitControlPort, kPitChannel2SquareWave);
  Out8(kPitChannel2Port, uint8_t(divisor & 0xFF));
  Out8(kPitChannel2Port, uint8_t(divisor >> 8));
  Out8(kSystemControlPort, In8(kSystemControlPort) | kSpeakerGate | kSpeakerData);
}

void NoSound() {
  Out8(kSystemControlPort, In8(kSystemControlPort) & uint8_t(~(kSpeakerGate | kSpeakerData)));
}

}  // namespace pc
