// SPDX-License-Identifier: MIT
#include "porttest/porttest.h"

#include <cstdint>
#include <string_view>

#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/pc/pc.h"

namespace porttest {
namespace {

// The same port set-up as the recorder's: ECR 0x95 selects EPP mode with the ECP interrupts
// off; control 0x34 turns the data lines to input and lets the box's ACK through to IRQ 7.
constexpr uint16_t kExtendedControlPort = 0x77A;
constexpr uint16_t kControlPort = 0x37A;
constexpr uint16_t kEppDataPort = 0x37C;
constexpr uint8_t kEppModeNoInterrupts = 0x95;
constexpr uint8_t kInputWithIrq = 0x34;
constexpr uint16_t kMasterCommandPort = 0x20;
constexpr uint16_t kMasterMaskPort = 0x21;
constexpr uint8_t kNonSpecificEoi = 0x20;
constexpr uint8_t kIrq7Vector = 0x0F;
constexpr uint8_t kIrq7MaskBit = 0x80;
constexpr int kBytesPerInterrupt = 225;

uint16_t interrupt_count;
uint8_t sample_buffer[kBytesPerInterrupt];
uint8_t saved_master_mask;
pc::InterruptHandler saved_irq7;
bool installed;

// Output goes through the BIOS at the cursor; DOS is not re-entrant inside an interrupt.
void Write(std::string_view text) {
  for (char ch : text) {
    if (int error = bios::Teletype(uint8_t(ch)); error != 0) dos::RunError(error);
  }
}

void WriteNumber(unsigned value) {
  char digits[6];
  int n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) {
    char digit = digits[--n];
    Write(std::string_view(&digit, 1));
  }
}

void EndLine() { Write("\r\n"); }

void PortTestInterrupt() {
  ++interrupt_count;
  Write(" int ");
  WriteNumber(interrupt_count);
  pc::InsB(kEppDataPort, sample_buffer, sizeof sample_buffer);
  Write(" end ");
  EndLine();
  for (uint8_t byte : sample_buffer) {
    Write(" ");
    WriteNumber(byte);
  }
  EndLine();
  pc::Out8(kMasterCommandPort, kNonSpecificEoi);
}

void Restore() {
  if (!installed) return;
  installed = false;
  pc::Out8(kMasterMaskPort, saved_master_mask);
  dos::SetIntVec(kIrq7Vector, saved_irq7);
}

}  // namespace

void PortTestMain() {
  interrupt_count = 0;
  installed = false;
  pc::Out8(kExtendedControlPort, kEppModeNoInterrupts);
  pc::Out8(kControlPort, kInputWithIrq);
  saved_irq7 = dos::GetIntVec(kIrq7Vector);
  dos::SetIntVec(kIrq7Vector, &PortTestInterrupt);
  saved_master_mask = pc::In8(kMasterMaskPort);
  installed = true;
  // A failing screen write ends the tool from inside its handler; the machine must not be left
  // with IRQ 7 pointing at a program that is gone.
  dos::SetExitProc(&Restore);
  pc::Out8(kMasterMaskPort, saved_master_mask & uint8_t(~kIrq7MaskBit));
  pc::Out8(kMasterCommandPort, kNonSpecificEoi);
  while (!bios::KeyPressed()) {
  }
  Restore();
}

}  // namespace porttest
