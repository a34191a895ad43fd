// SPDX-License-Identifier: MIT
#include "platform/pc/machine.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/bios/bios.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/parallel_port.h"
#include "platform/pc/pc.h"
#include "platform/pc/pic.h"
#include "platform/pc/pit.h"

namespace {

class PoweredPc : public ::testing::Test {
 protected:
  PoweredPc() { bios::PowerOn(machine); }
  uint32_t BiosTicks() {
    return uint32_t(pc::PeekWord(bios::kDataSegment, bios::kTickCount)) |
           uint32_t(pc::PeekWord(bios::kDataSegment, bios::kTickCount + 2)) << 16;
  }
  pc::Machine machine;  // starts at 2000-01-01 00:00:00, BIOS tick count 0
  pc::MachineScope scope{machine};
};

TEST_F(PoweredPc, TimerTicksAtTheBiosRateOverAnHour) {
  constexpr int64_t kHourNs = 3600LL * 1'000'000'000;
  machine.RunUntil(kHourNs);
  // 3600 s x 1,193,182 Hz / 65,536 = 65,543.3 ticks
  EXPECT_EQ(BiosTicks(), 65'543u);
  EXPECT_NEAR(machine.Timer().TickTimeNs(1), 54'925'401, 1);
}

TEST_F(PoweredPc, TickCountStartsAtTheTimeOfDay) {
  pc::MachineOptions options;
  options.start_local_seconds = 946684800 + 12 * 3600;  // noon
  pc::Machine noon(options);
  bios::PowerOn(noon);
  pc::MachineScope inner(noon);
  EXPECT_EQ(BiosTicks(), 786'521u);  // 43,200 s x 1,193,182 / 65,536
}

TEST_F(PoweredPc, SpeakerFollowsChannelTwoAndPortSixtyOne) {
  std::vector<std::pair<bool, double>> changes;
  machine.Timer().SetSpeakerListener([&](bool on, double hz) { changes.push_back({on, hz}); });
  pc::Sound(500);
  pc::Sound(500);  // the same tone again is no change
  pc::NoSound();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_TRUE(changes[0].first);
  EXPECT_NEAR(changes[0].second, 500.07, 0.01);  // 1,193,182 / 2,386
  EXPECT_FALSE(changes[1].first);
  EXPECT_FALSE(machine.Timer().SpeakerOn());
}

TEST_F(PoweredPc, UnclaimedPortsFloatHigh) { EXPECT_EQ(pc::In8(0x2F8), 0xFF); }

TEST_F(PoweredPc, SameInputsGiveTheSameRunTwice) {
  auto run = [] {
    pc::Machine m;
    bios::PowerOn(m);
    pc::MachineScope s(m);
    std::vector<int64_t> key_times;
    m.Keyboard().Send(0x1E);
    m.Keyboard().Send(0x9E);
    for (int i = 0; i < 2000; ++i) {
      pc::In8(pc::kLpt1Status);
      if (pc::PeekWord(bios::kDataSegment, bios::kKeyboardTail) != bios::kKeyboardBufferStart &&
          key_times.empty()) {
        key_times.push_back(m.NowNs());
      }
    }
    key_times.push_back(m.NowNs());
    key_times.push_back(pc::PeekWord(bios::kDataSegment, bios::kTickCount));
    return key_times;
  };
  EXPECT_EQ(run(), run());
}

class ParallelPortTest : public PoweredPc {
 protected:
  struct Peer : pc::ParallelPeripheral {
    uint8_t ReadEppData() override { return next++; }
    uint8_t StatusLines() const override { return lines; }
    uint8_t next = 10;
    uint8_t lines = 0x78;
  };
  ParallelPortTest() { machine.Lpt1().Attach(&peer); }
  Peer peer;
};

TEST_F(ParallelPortTest, EppReadsReachThePeripheralOnlyInEppMode) {
  EXPECT_EQ(pc::In8(pc::kLpt1EppData), 0xFF);  // standard mode after power-on
  pc::Out8(pc::kLpt1ExtendedControl, 0x95);
  EXPECT_EQ(pc::In8(pc::kLpt1EppData), 10);
  EXPECT_EQ(pc::In8(pc::kLpt1EppData), 11);
  EXPECT_EQ(pc::In8(pc::kLpt1ExtendedControl), 0x95);
}

TEST_F(ParallelPortTest, StatusBitThreeIsThePeripheralsLine) {
  peer.lines = 0x70;
  EXPECT_EQ(pc::In8(pc::kLpt1Status) & pc::kStatusBit3, 0);
  peer.lines = 0x78;
  EXPECT_EQ(pc::In8(pc::kLpt1Status) & pc::kStatusBit3, pc::kStatusBit3);
}

int irq7_count = 0;
void CountIrq7() {
  ++irq7_count;
  pc::Out8(pc::kMasterCommandPort, pc::kNonSpecificEoi);
}

TEST_F(ParallelPortTest, AckRaisesIrqSevenOnlyWithControlBitFour) {
  irq7_count = 0;
  machine.SetVector(0x0F, &CountIrq7);
  pc::Out8(pc::kMasterMaskPort, 0x00);
  machine.Lpt1().PulseAck();
  pc::In8(0x80);
  EXPECT_EQ(irq7_count, 0);
  pc::Out8(pc::kLpt1Control, 0x34);
  machine.Lpt1().PulseAck();
  pc::In8(0x80);
  EXPECT_EQ(irq7_count, 1);
}

}  // namespace
