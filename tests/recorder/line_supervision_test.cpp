// SPDX-License-Identifier: MIT
// The timer tick's watch on the line box: status bit 3 standing still means failure, every
// frame means working; faults of the box never start a call.
#include <gtest/gtest.h>

#include "platform/pc/machine.h"
#include "platform/pc/pit.h"
#include "tests/support/recorder_world.h"

namespace recorder_test {
namespace {

struct SpeakerChange {
  double seconds;
  bool on;
};

struct FaultRow {
  const char* fault;
  bool alarm;         // the 500 Hz tone sounds during the fault
  bool alarm_steady;  // and stays on until it ends
};

TEST(RecorderLineSupervision, EachBoxFaultGivesItsBoxStateAndNeverACall) {
  const std::vector<FaultRow> rows = {
      {"dead", true, true},       // no frames, status still: failed until frames come back
      {"silent", false, false},   // the status line moves, no frames: working
      {"stuck", true, false},     // frames, status still: failed after each tick, working again
      {"garbage", false, false},  // interrupts without sync are the box's all the same
      {"filler", false, false},
  };
  for (const FaultRow& row : rows) {
    SCOPED_TRACE(row.fault);
    World world;
    world.BoxScript(std::string("1 box ") + row.fault + " 5\n");
    pc::Machine& machine = world.Computer().Machine();
    std::vector<SpeakerChange> changes;
    machine.Timer().SetSpeakerListener([&](bool on, double) {
      changes.push_back({machine.NowNs() / 1e9, on});
    });
    world.RunAndExitAt(9.0);
    int ons = 0;
    int ons_in_fault = 0;
    for (const SpeakerChange& change : changes) {
      ons += change.on;
      ons_in_fault += change.on && change.seconds < 6.0;
      EXPECT_GE(change.seconds, 2.4);
      EXPECT_LE(change.seconds, 6.2);
    }
    EXPECT_EQ(ons > 0, row.alarm);
    // After a dead box comes back, frames arrive before its status line has moved again: the
    // state flips until the line's next change.
    if (row.alarm_steady) {
      EXPECT_EQ(ons_in_fault, 1);
    }
    if (row.alarm && !row.alarm_steady) {
      EXPECT_GT(ons, 10);
    }
    EXPECT_FALSE(machine.Timer().SpeakerOn());
    for (int channel = 0; channel < 8; ++channel) EXPECT_TRUE(world.Recordings(channel).empty());
  }
}

}  // namespace
}  // namespace recorder_test
