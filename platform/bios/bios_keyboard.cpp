// SPDX-License-Identifier: MIT
// The BIOS keyboard: its INT 9 handler turns scan codes into words in the 16-word ring at
// 0040:001E (head and tail are offsets within segment 0x40), and INT 16h reads them.
#include "platform/bios/bios.h"
#include "platform/bios/private/bios_handlers.h"
#include "platform/bios/private/scan_codes.h"
#include "platform/pc/cost_model.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/pc.h"
#include "platform/pc/pic.h"

namespace bios {
namespace {

constexpr uint16_t kKeyboardStatus3 = 0x96;  // bit 1: the last byte was the E0 prefix
constexpr uint8_t kLastWasE0 = 0x02;
// Bits 7..6 of status 3 count the bytes of the Pause key's E1 1D 45 still to be skipped.
constexpr uint8_t kPauseBytesPending = 0xC0;
constexpr uint8_t kOnePauseByte = 0x40;
constexpr uint8_t kTwoPauseBytes = 0x80;
constexpr uint8_t kRightShiftBit = 0x01;
constexpr uint8_t kLeftShiftBit = 0x02;
constexpr uint8_t kCtrlBit = 0x04;
constexpr uint8_t kAltBit = 0x08;
constexpr uint8_t kNumLockBit = 0x20;
constexpr uint8_t kCapsLockBit = 0x40;
constexpr uint8_t kBreakPressed = 0x80;

uint16_t Peek(uint16_t offset) { return pc::PeekWord(kDataSegment, offset); }
void Poke(uint16_t offset, uint16_t value) { pc::PokeWord(kDataSegment, offset, value); }

void StoreKey(uint16_t word) {
  uint16_t tail = Peek(kKeyboardTail);
  uint16_t next = uint16_t(tail + 2);
  if (next >= Peek(kKeyboardBufferEndPointer)) next = Peek(kKeyboardBufferStartPointer);
  if (next == Peek(kKeyboardHead)) return;  // full: the real BIOS beeps and drops the key
  Poke(tail, word);
  Poke(kKeyboardTail, next);
}

void ToggleOrHold(uint8_t code, bool released, uint8_t& flags) {
  uint8_t bit = 0;
  switch (code) {
    case scan::kLeftShift:
      bit = kLeftShiftBit;
      break;
    case scan::kRightShift:
      bit = kRightShiftBit;
      break;
    case scan::kCtrl:
      bit = kCtrlBit;
      break;
    case scan::kAlt:
      bit = kAltBit;
      break;
    default:
      break;
  }
  if (bit) {
    flags = released ? uint8_t(flags & ~bit) : uint8_t(flags | bit);
  } else if (!released && code == scan::kCapsLock) {
    flags ^= kCapsLockBit;
  } else if (!released && code == scan::kNumLock) {
    flags ^= kNumLockBit;
  }
}

uint8_t CharacterOf(uint8_t code, uint8_t flags) {
  if (code >= scan::kFirstKeypad && code <= scan::kLastKeypad) {
    return (flags & kNumLockBit) ? uint8_t(scan::kKeypad[code - scan::kFirstKeypad]) : 0;
  }
  if (code >= sizeof(scan::kPlain)) return 0;
  bool shifted = flags & (kLeftShiftBit | kRightShiftBit);
  char plain = scan::kPlain[code];
  bool letter = plain >= 'a' && plain <= 'z';
  if (letter && (flags & kCapsLockBit)) shifted = !shifted;
  uint8_t ch = uint8_t(shifted ? scan::kShifted[code] : plain);
  if ((flags & kCtrlBit) && letter) ch = uint8_t(plain - 'a' + 1);
  if (flags & kAltBit) ch = 0;
  return ch;
}

// Ctrl-Break: the buffer is emptied, a zero word put in it, the break flag set, INT 1Bh called.
void CtrlBreak() {
  Poke(kKeyboardHead, Peek(kKeyboardBufferStartPointer));
  Poke(kKeyboardTail, Peek(kKeyboardBufferStartPointer));
  StoreKey(0x0000);
  pc::PokeByte(kDataSegment, kBreakFlag, kBreakPressed);
  pc::Int(kCtrlBreakVector);
}

void HandleScanCode(uint8_t code) {
  uint8_t status3 = pc::PeekByte(kDataSegment, kKeyboardStatus3);
  if (status3 & kPauseBytesPending) {
    pc::PokeByte(kDataSegment, kKeyboardStatus3, uint8_t(status3 - kOnePauseByte));
    return;
  }
  if (code == pc::kExtendedPrefix) {
    pc::PokeByte(kDataSegment, kKeyboardStatus3, status3 | kLastWasE0);
    return;
  }
  if (code == scan::kPausePrefix) {
    pc::PokeByte(kDataSegment, kKeyboardStatus3, uint8_t(status3 | kTwoPauseBytes));
    return;
  }
  bool extended = status3 & kLastWasE0;
  pc::PokeByte(kDataSegment, kKeyboardStatus3, uint8_t(status3 & ~kLastWasE0));
  bool released = code & pc::kBreakBit;
  uint8_t make = code & uint8_t(~pc::kBreakBit);
  uint8_t flags = pc::PeekByte(kDataSegment, kKeyboardFlags);
  if (extended && (make == scan::kLeftShift || make == scan::kRightShift)) return;  // fake shifts
  ToggleOrHold(make, released, flags);
  pc::PokeByte(kDataSegment, kKeyboardFlags, flags);
  if (released) return;
  if (extended && make == scan::kScrollLock) {
    if (flags & kCtrlBit) CtrlBreak();
    return;
  }
  if (extended) {
    StoreKey(make == scan::kEnter ? uint16_t(0xE000 | '\r') : uint16_t(make << 8 | 0xE0));
    return;
  }
  if (make == scan::kLeftShift || make == scan::kRightShift || make == scan::kCtrl ||
      make == scan::kAlt || make == scan::kCapsLock || make == scan::kNumLock ||
      make == scan::kScrollLock) {
    return;
  }
  StoreKey(uint16_t(make << 8 | CharacterOf(make, flags)));
}

}  // namespace

void BiosKeyboardInterrupt() {
  HandleScanCode(pc::In8(pc::kKeyboardDataPort));
  pc::Out8(pc::kMasterCommandPort, pc::kNonSpecificEoi);
}

bool KeyPressed() {
  pc::Machine::Current().Advance(pc::cost::kBiosKeyboardNs);
  pc::Machine& m = pc::Machine::Current();
  return m.ReadWord(pc::Machine::Linear(kDataSegment, kKeyboardHead)) !=
         m.ReadWord(pc::Machine::Linear(kDataSegment, kKeyboardTail));
}

uint16_t ReadKey() {
  while (!KeyPressed()) pc::Halt();
  uint16_t head = Peek(kKeyboardHead);
  uint16_t word = Peek(head);
  uint16_t next = uint16_t(head + 2);
  if (next >= Peek(kKeyboardBufferEndPointer)) next = Peek(kKeyboardBufferStartPointer);
  Poke(kKeyboardHead, next);
  return word;
}

}  // namespace bios
