// SPDX-License-Identifier: MIT
// The PC hardware the recorder programs directly: LPT1 in EPP mode with the line box on it, the
// two 8259 interrupt controllers and the keyboard controller's data port.
#pragma once

#include <cstdint>

namespace linerec {

// LPT1 at 0x378. Every read of the EPP data register runs one EPP read cycle: the box answers
// with the next byte of its frame. Bit 3 of the status register is the box's nERROR line, which
// it toggles while it is alive.
inline constexpr uint16_t kStatusPort = 0x379;
inline constexpr uint16_t kControlPort = 0x37A;
inline constexpr uint16_t kEppDataPort = 0x37C;
inline constexpr uint16_t kExtendedControlPort = 0x77A;  // ECR, base + 0x402
inline constexpr uint8_t kStatusBit3 = 0x08;

// ECR 100 1 0 1 01: EPP mode, error interrupt off, DMA off, service interrupt off.
inline constexpr uint8_t kEcrEppNoDmaNoServiceInterrupt = 0x95;
// Control 0011 0100: data lines in, ACK reaches IRQ 7, nINIT inactive; strobe, auto-feed and
// select-in left to the EPP hardware.
inline constexpr uint8_t kControlInputIrqEnabled = 0x34;

inline constexpr uint8_t kIrq7Vector = 0x0F;  // IRQ 7 on the master controller
inline constexpr uint8_t kTimerVector = 0x08;
inline constexpr uint8_t kKeyboardVector = 0x09;
inline constexpr uint8_t kCtrlBreakVector = 0x1B;

inline constexpr uint16_t kMasterCommandPort = 0x20;
inline constexpr uint16_t kMasterMaskPort = 0x21;
inline constexpr uint16_t kSlaveCommandPort = 0xA0;
inline constexpr uint16_t kSlaveMaskPort = 0xA1;
// A handler ends with a non-specific EOI to the master and then to the slave; the slave has
// nothing in service for IRQ 0, 1 or 7 and ignores its EOI, so the pair never leaves the cascade
// blocked, whichever line a handler was entered on. The one exit that signals the master alone is
// the frame handler's when its sync hunt runs out of bytes: IRQ 7 sits on the master, whose EOI
// is all that interrupt needs.
inline constexpr uint8_t kNonSpecificEoi = 0x20;
inline constexpr uint8_t kAllLinesEnabled = 0x00;

inline constexpr uint16_t kKeyboardDataPort = 0x60;

}  // namespace linerec
