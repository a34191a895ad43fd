// SPDX-License-Identifier: MIT
// What the PC sees of the box beside the recorder's own doings: a backlog the box left out after
// a host stall is one line per backlog, with the sound it held, told at the next main-loop pass.
#include "platform/computer/recorder_events.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/recorder_facts.h"
#include "platform/pc/machine.h"

namespace computer {
namespace {

TEST(RecorderEvents, EachBacklogLeftOutIsOneLineWithTheSoundItHeld) {
  pc::Machine machine(pc::MachineOptions{1110186240});
  EventBus bus;
  std::vector<std::string> seen;
  bus.Subscribe([&seen](const Event& event) {
    if (event.name != "box_backlog") return;
    seen.push_back(event.Field("skipped"));
    EXPECT_FALSE(event.Field("reason").empty());
  });
  RecorderEvents events(machine, bus);
  std::pair<uint64_t, double> left_out{0, 0};
  events.SetBacklogSource([&left_out] { return left_out; });
  events.OnSearch(common::kMarkerFile);
  left_out = {1, 4.0};
  events.OnSearch(common::kMarkerFile);
  events.OnSearch(common::kMarkerFile);
  left_out = {2, 5.25};
  events.OnSearch("C:\\1\\*.*");  // no pass of the main loop
  events.OnSearch(common::kMarkerFile);
  EXPECT_EQ(seen, (std::vector<std::string>{"4.000", "1.250"}));
}

}  // namespace
}  // namespace computer
