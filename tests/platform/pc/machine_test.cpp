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

// REP INSB against the reads one by one: the same bytes and the same clock, wherever an event of
// the machine (a new frame of the box, a key) or an interrupt (the timer) falls among the reads.
struct InputRunCase {
  const char* name;
  uint16_t port;
  int64_t start_ns;
  bool interrupts_on;
  int64_t event_ns;  // where the peripheral starts answering with other bytes; -1 for never
  size_t count;
};

struct InputRunOutcome {
  std::vector<uint8_t> bytes;
  int64_t end_ns = 0;
  std::vector<int64_t> ticks_taken_ns;
  bool operator==(const InputRunOutcome&) const = default;
};

struct CountingPeer : pc::ParallelPeripheral {
  uint8_t ReadEppData() override { return next++; }
  uint8_t next = 10;
};

CountingPeer* ticked_peer = nullptr;
InputRunOutcome* ticks_seen = nullptr;
void NoteTimerTick() {
  ticks_seen->ticks_taken_ns.push_back(pc::Machine::Current().NowNs());
  ticked_peer->next = 100;
  pc::Out8(pc::kMasterCommandPort, pc::kNonSpecificEoi);
}

InputRunOutcome ReadThePort(const InputRunCase& c, bool as_one_call) {
  pc::Machine m;
  bios::PowerOn(m);
  pc::MachineScope scope(m);
  CountingPeer peer;
  InputRunOutcome out;
  ticked_peer = &peer;
  ticks_seen = &out;
  m.Lpt1().Attach(&peer);
  pc::Out8(pc::kLpt1ExtendedControl, 0x95);
  for (uint8_t code : {0x1E, 0x9E, 0x30, 0xB0}) m.Keyboard().Send(code);
  m.SetVector(bios::kTimerVector, &NoteTimerTick);
  pc::Out8(pc::kMasterMaskPort, 0xFE);  // the timer only: keys wait in the controller
  m.RunUntil(c.start_ns);
  if (c.event_ns >= 0) m.Schedule(c.event_ns, [&peer](int64_t) { peer.next = 200; });
  if (!c.interrupts_on) pc::DisableInterrupts();
  out.bytes.resize(c.count);
  if (as_one_call) {
    pc::InsB(c.port, out.bytes.data(), c.count);
  } else {
    for (uint8_t& byte : out.bytes) byte = pc::In8(c.port);
  }
  out.end_ns = m.NowNs();
  pc::EnableInterrupts();  // a tick held back by CLI is taken here, in both ways alike
  pc::In8(0x80);
  return out;
}

TEST(InputRunTest, GivesTheBytesAndTheClockOfTheReadsOneByOne) {
  const int64_t tick_ns = [] {
    pc::Machine m;
    bios::PowerOn(m);
    return m.Timer().TickTimeNs(1);
  }();
  const int64_t ms = 1'000'000;
  const InputRunCase cases[] = {
      {"quiet run", pc::kLpt1EppData, ms, true, -1, 228},
      {"frame replaced inside, interrupts off", pc::kLpt1EppData, ms, false, ms + 100'500, 228},
      {"event due as a read ends", pc::kLpt1EppData, ms, false, ms + 2'000 + 57'000, 228},
      {"event due as the last read ends", pc::kLpt1EppData, ms, true, ms + 2'000 + 228'000, 228},
      {"timer tick taken inside", pc::kLpt1EppData, tick_ns - 40'000, true, -1, 228},
      {"timer tick held back inside", pc::kLpt1EppData, tick_ns - 40'000, false, -1, 228},
      {"tick and frame inside", pc::kLpt1EppData, tick_ns - 90'000, true, tick_ns - 30'200, 228},
      {"keys, whose reads schedule the next", pc::kKeyboardDataPort, ms, true, -1, 12},
      {"unclaimed port", 0x2F8, ms, true, -1, 16},
      {"nothing to read", pc::kLpt1EppData, ms, true, -1, 0},
  };
  for (const InputRunCase& c : cases) {
    SCOPED_TRACE(c.name);
    InputRunOutcome one_by_one = ReadThePort(c, false);
    InputRunOutcome one_call = ReadThePort(c, true);
    EXPECT_EQ(one_call.bytes, one_by_one.bytes);
    EXPECT_EQ(one_call.end_ns, one_by_one.end_ns);
    EXPECT_EQ(one_call.ticks_taken_ns, one_by_one.ticks_taken_ns);
  }
}

}  // namespace
