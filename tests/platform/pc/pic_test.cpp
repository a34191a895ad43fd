// SPDX-License-Identifier: MIT
#include "platform/pc/pic.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/pc.h"

namespace {

std::vector<int> taken;  // vectors in the order their handlers ran

template <int kVector>
void Record() {
  taken.push_back(kVector);
}
template <int kVector>
void RecordAndAcknowledge() {
  taken.push_back(kVector);
  if (kVector >= 0x70) pc::Out8(pc::kSlaveCommandPort, pc::kNonSpecificEoi);
  pc::Out8(pc::kMasterCommandPort, pc::kNonSpecificEoi);
}

class PicTest : public ::testing::Test {
 protected:
  PicTest() {
    taken.clear();
    machine.SetVector(0x0B, &RecordAndAcknowledge<0x0B>);  // IRQ 3
    machine.SetVector(0x0D, &RecordAndAcknowledge<0x0D>);  // IRQ 5
    machine.SetVector(0x0F, &RecordAndAcknowledge<0x0F>);  // IRQ 7
    machine.SetVector(0x71, &RecordAndAcknowledge<0x71>);  // IRQ 9 on the slave
    pc::Out8(pc::kMasterMaskPort, 0x00);
    pc::Out8(pc::kSlaveMaskPort, 0x00);
  }
  pc::Machine machine;
  pc::MachineScope scope{machine};
};

TEST_F(PicTest, RequestsWaitWhileInterruptsAreDisabledThenRunInPriorityOrder) {
  pc::DisableInterrupts();
  machine.Pics().RaiseIrq(7);
  machine.Pics().RaiseIrq(9);
  machine.Pics().RaiseIrq(3);
  pc::In8(0x80);
  EXPECT_TRUE(taken.empty());
  pc::EnableInterrupts();
  EXPECT_EQ(taken, (std::vector<int>{0x71}));  // one interrupt per step of the program
  pc::In8(0x80);
  pc::In8(0x80);
  // The slave's lines rank in the place of IRQ 2, above IRQ 3.
  EXPECT_EQ(taken, (std::vector<int>{0x71, 0x0B, 0x0F}));
}

TEST_F(PicTest, MaskedLineKeepsItsRequestUntilUnmasked) {
  pc::Out8(pc::kMasterMaskPort, 0x80);
  machine.Pics().RaiseIrq(7);
  pc::In8(0x80);
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(pc::In8(pc::kMasterMaskPort), 0x80);
  pc::Out8(pc::kMasterMaskPort, 0x00);
  pc::In8(0x80);  // taken at the next interrupt point
  EXPECT_EQ(taken, (std::vector<int>{0x0F}));
}

TEST_F(PicTest, WithoutEndOfInterruptTheLineAndLowerOnesStayBlocked) {
  machine.SetVector(0x0D, &Record<0x0D>);  // forgets its EOI
  machine.Pics().RaiseIrq(5);
  pc::In8(0x80);
  machine.Pics().RaiseIrq(5);
  machine.Pics().RaiseIrq(7);
  machine.Pics().RaiseIrq(3);  // higher priority still gets through
  pc::In8(0x80);
  EXPECT_EQ(taken, (std::vector<int>{0x0D, 0x0B}));
  EXPECT_EQ(machine.Pics().MasterInService(), 0x20);
  pc::Out8(pc::kMasterCommandPort, pc::kNonSpecificEoi);
  pc::In8(0x80);
  EXPECT_EQ(taken, (std::vector<int>{0x0D, 0x0B, 0x0D}));  // the second IRQ 5 forgets it too
  pc::Out8(pc::kMasterCommandPort, pc::kNonSpecificEoi);
  pc::In8(0x80);
  EXPECT_EQ(taken, (std::vector<int>{0x0D, 0x0B, 0x0D, 0x0F}));
}

TEST_F(PicTest, OcwThreeReadsRequestAndInServiceRegisters) {
  pc::Out8(pc::kMasterMaskPort, 0xFF);
  machine.Pics().RaiseIrq(3);
  pc::Out8(pc::kMasterCommandPort, 0x0A);
  EXPECT_EQ(pc::In8(pc::kMasterCommandPort), 0x08);
  pc::Out8(pc::kMasterCommandPort, 0x0B);
  EXPECT_EQ(pc::In8(pc::kMasterCommandPort), 0x00);
}

// IRQ 7's handler raises IRQ 3 and IRQ 7 again, then enables interrupts: IRQ 3 nests inside
// it at once, the second IRQ 7 waits for the end of interrupt.
void NestingHandler() {
  taken.push_back(0x0F);
  pc::Machine::Current().Pics().RaiseIrq(3);
  pc::Machine::Current().Pics().RaiseIrq(7);
  pc::EnableInterrupts();
  taken.push_back(-1);
  pc::Machine::Current().SetVector(0x0F, &RecordAndAcknowledge<0x0F>);
  pc::Out8(pc::kMasterCommandPort, pc::kNonSpecificEoi);
}

TEST_F(PicTest, HigherPriorityNestsInsideAHandlerThatEnablesInterrupts) {
  machine.SetVector(0x0F, &NestingHandler);
  machine.Pics().RaiseIrq(7);
  pc::In8(0x80);
  pc::In8(0x80);
  EXPECT_EQ(taken, (std::vector<int>{0x0F, 0x0B, -1, 0x0F}));
}

std::vector<int64_t> handled_at_ns;

// IRQ 3's handler raises IRQ 5 on its way out, as a frame of the line box arrives while the
// timer handler runs.
void RaisesAnother() {
  handled_at_ns.push_back(pc::Machine::Current().NowNs());
  pc::Machine::Current().Pics().RaiseIrq(5);
  pc::Out8(pc::kMasterCommandPort, pc::kNonSpecificEoi);
}
void NotesTime() {
  handled_at_ns.push_back(pc::Machine::Current().NowNs());
  pc::Out8(pc::kMasterCommandPort, pc::kNonSpecificEoi);
}

TEST_F(PicTest, RequestsDuringALongCallAreTakenWhenTheyComeNotAtItsEnd) {
  handled_at_ns.clear();
  machine.SetVector(0x0B, &RaisesAnother);
  machine.SetVector(0x0D, &NotesTime);
  machine.Schedule(machine.NowNs() + 100'000, [this](int64_t) { machine.Pics().RaiseIrq(3); });
  int64_t start_ns = machine.NowNs();
  machine.Advance(2'000'000);  // a disk write
  ASSERT_EQ(handled_at_ns.size(), 2u);
  EXPECT_LT(handled_at_ns[0] - start_ns, 110'000);
  EXPECT_LT(handled_at_ns[1] - handled_at_ns[0], 10'000);
  EXPECT_EQ(machine.NowNs() - start_ns, 2'000'000);
}

TEST_F(PicTest, RequestPendingWhenALongCallStartsIsTakenAtItsStart) {
  handled_at_ns.clear();
  machine.SetVector(0x0D, &NotesTime);
  pc::DisableInterrupts();
  machine.Pics().RaiseIrq(5);
  machine.SetInterruptFlag(true);
  int64_t start_ns = machine.NowNs();
  machine.Advance(1'500'000);  // a directory search
  ASSERT_EQ(handled_at_ns.size(), 1u);
  EXPECT_LT(handled_at_ns[0] - start_ns, 10'000);
}

}  // namespace
