// SPDX-License-Identifier: MIT
// Power-on: what the BIOS has set up by the time DOS runs a program.
#include "platform/bios/bios.h"
#include "platform/bios/private/bios_handlers.h"
#include "platform/pc/pc.h"
#include "platform/pc/pic.h"
#include "platform/pc/pit.h"
#include "platform/pc/text_video.h"

namespace bios {
namespace {

constexpr uint16_t kEquipmentWord = 0x10;
constexpr uint16_t kMemoryKiB = 0x13;
constexpr uint16_t kLptBases = 0x08;
constexpr uint16_t kVideoPageBytes = 0x4C;
constexpr uint16_t kCrtcBase = 0x63;
constexpr uint16_t kEquipmentColour80 = 0x0020;  // initial video mode 80x25 colour
constexpr uint16_t kEquipmentOneLpt = 0x4000;
constexpr uint8_t kNumLockOn = 0x20;
constexpr uint8_t kNormalAttribute = 0x07;

void EndOfInterruptMaster() { pc::Out8(pc::kMasterCommandPort, pc::kNonSpecificEoi); }

void EndOfInterruptBoth() {
  pc::Out8(pc::kSlaveCommandPort, pc::kNonSpecificEoi);
  pc::Out8(pc::kMasterCommandPort, pc::kNonSpecificEoi);
}

void Write16(pc::Machine& m, uint16_t offset, uint16_t value) {
  m.WriteWord(pc::Machine::Linear(kDataSegment, offset), value);
}

}  // namespace

void BiosTimerInterrupt() {
  pc::Machine& m = pc::Machine::Current();
  uint32_t address = pc::Machine::Linear(kDataSegment, kTickCount);
  uint32_t ticks = uint32_t(m.ReadWord(address)) | uint32_t(m.ReadWord(address + 2)) << 16;
  if (++ticks >= kTicksPerDay) {
    ticks = 0;
    m.WriteByte(pc::Machine::Linear(kDataSegment, kMidnightFlag), 1);
  }
  pc::PokeWord(kDataSegment, kTickCount, uint16_t(ticks & 0xFFFF));
  pc::PokeWord(kDataSegment, kTickCount + 2, uint16_t(ticks >> 16));
  pc::Int(kUserTickVector);
  EndOfInterruptMaster();
}

void PowerOn(pc::Machine& machine) {
  pc::MachineScope scope(machine);
  Write16(machine, kEquipmentWord, kEquipmentColour80 | kEquipmentOneLpt);
  Write16(machine, kMemoryKiB, 640);
  Write16(machine, kLptBases, 0x378);
  Write16(machine, kKeyboardBufferStartPointer, kKeyboardBufferStart);
  Write16(machine, kKeyboardBufferEndPointer, kKeyboardBufferEnd);
  Write16(machine, kKeyboardHead, kKeyboardBufferStart);
  Write16(machine, kKeyboardTail, kKeyboardBufferStart);
  machine.WriteByte(pc::Machine::Linear(kDataSegment, kKeyboardFlags), kNumLockOn);
  machine.WriteByte(pc::Machine::Linear(kDataSegment, kVideoMode), 3);
  Write16(machine, kVideoColumns, pc::kScreenColumns);
  Write16(machine, kVideoPageBytes, 0x1000);
  Write16(machine, kCrtcBase, 0x3D4);
  // The time of day as the BIOS takes it from the real-time clock.
  SetDateTime(machine, machine.StartLocalSeconds() + machine.NowNs() / 1'000'000'000);
  machine.Video().Clear(kNormalAttribute);

  machine.SetVector(kTimerVector, &BiosTimerInterrupt);
  machine.SetVector(kKeyboardVector, &BiosKeyboardInterrupt);
  // Hardware interrupts nobody claimed are acknowledged, so a stray one cannot block its line.
  for (uint8_t line = 2; line < 8; ++line) {
    machine.SetVector(uint8_t(pc::kMasterVectorBase + line), &EndOfInterruptMaster);
  }
  for (uint8_t line = 0; line < 8; ++line) {
    machine.SetVector(uint8_t(pc::kSlaveVectorBase + line), &EndOfInterruptBoth);
  }
  machine.Pics().SetMasks(kPowerOnMasterMask, kPowerOnSlaveMask);
  machine.Timer().PowerOn();
  machine.SetInterruptFlag(true);
}

}  // namespace bios
