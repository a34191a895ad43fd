// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <vector>

#include "platform/bios/bios.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"

namespace {

std::vector<uint8_t> seen_by_chain;
pc::InterruptHandler bios_keyboard = nullptr;
int ctrl_break_calls = 0;

// A program's keyboard handler that chains to the BIOS first, as resident programs do.
void ChainingKeyboardHandler() {
  pc::CallInterrupt(bios_keyboard);
  seen_by_chain.push_back(pc::In8(pc::kKeyboardDataPort));
}

void CountCtrlBreak() { ++ctrl_break_calls; }

class KeyboardTest : public ::testing::Test {
 protected:
  KeyboardTest() {
    bios::PowerOn(machine);
    seen_by_chain.clear();
    ctrl_break_calls = 0;
  }
  void Type(std::initializer_list<uint8_t> codes) {
    for (uint8_t code : codes) machine.Keyboard().Send(code);
    machine.RunUntil(machine.NowNs() + 50'000'000);
  }
  std::vector<uint16_t> DrainBuffer() {
    std::vector<uint16_t> words;
    while (bios::KeyPressed()) words.push_back(bios::ReadKey());
    return words;
  }
  pc::Machine machine;
  pc::MachineScope scope{machine};
};

TEST_F(KeyboardTest, MakeCodesBecomeBufferWordsAndBreakCodesDoNot) {
  Type({0x02, 0x82, 0x1E, 0x9E, 0x2A, 0x1E, 0x9E, 0xAA, 0x1C, 0x9C, 0x01, 0x81});
  EXPECT_EQ(DrainBuffer(), (std::vector<uint16_t>{0x0231, 0x1E61, 0x1E41, 0x1C0D, 0x011B}));
}

TEST_F(KeyboardTest, KeypadEnterArrivesWithItsPrefix) {
  Type({0xE0, 0x1C, 0xE0, 0x9C, 0x52, 0xD2});
  EXPECT_EQ(DrainBuffer(), (std::vector<uint16_t>{0xE00D, 0x5230}));
}

TEST_F(KeyboardTest, ChainedHandlerReadsTheSameByteAsTheBios) {
  bios_keyboard = machine.Vector(bios::kKeyboardVector);
  machine.SetVector(bios::kKeyboardVector, &ChainingKeyboardHandler);
  Type({0x05, 0x85, 0xE0, 0x1C});
  EXPECT_EQ(seen_by_chain, (std::vector<uint8_t>{0x05, 0x85, 0xE0, 0x1C}));
  EXPECT_EQ(DrainBuffer(), (std::vector<uint16_t>{0x0534, 0xE00D}));
}

TEST_F(KeyboardTest, BufferHoldsFifteenKeysAndDropsTheRest) {
  for (int i = 0; i < 20; ++i) Type({0x1E, 0x9E});
  EXPECT_EQ(DrainBuffer().size(), 15u);
}

TEST_F(KeyboardTest, CtrlBreakCallsInterrupt1BAndLeavesAZeroWord) {
  machine.SetVector(bios::kCtrlBreakVector, &CountCtrlBreak);
  Type({0x1E, 0x9E, 0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D});
  EXPECT_EQ(ctrl_break_calls, 1);
  EXPECT_EQ(DrainBuffer(), (std::vector<uint16_t>{0x0000}));
  EXPECT_EQ(pc::PeekByte(bios::kDataSegment, bios::kBreakFlag) & 0x80, 0x80);
}

TEST_F(KeyboardTest, PauseSequenceStoresNothing) {
  Type({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x03, 0x83});
  EXPECT_EQ(DrainBuffer(), (std::vector<uint16_t>{0x0332}));
}

TEST_F(KeyboardTest, NextByteFollowsOnlyAfterTheKeyboardsSerialDelay) {
  machine.Keyboard().Send(0x02);
  machine.Keyboard().Send(0x82);
  machine.SetVector(
      bios::kKeyboardVector, +[] {});  // nobody reads the port
  pc::Out8(0x21, 0xFF);
  machine.RunUntil(machine.NowNs() + 10'000'000);
  EXPECT_EQ(pc::In8(pc::kKeyboardDataPort), 0x02);
  EXPECT_EQ(pc::In8(pc::kKeyboardDataPort), 0x02);
  machine.RunUntil(machine.NowNs() + pc::KeyboardController::kByteIntervalNs);
  EXPECT_EQ(pc::In8(pc::kKeyboardDataPort), 0x82);
}

}  // namespace
