// SPDX-License-Identifier: MIT
// The marker search answered from what DOS remembers changes nothing the recorder does: the same
// recordings, event log and screens as when every search looks at the folder, over a run in
// which someone else takes the marker away and puts it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/computer/events.h"
#include "platform/dos/kernel.h"
#include "tests/support/recorder_world.h"

namespace recorder_test {
namespace {

struct RunRecord {
  std::vector<std::string> events;
  std::vector<std::string> screens;  // text and attributes of every cell, at each look
  std::vector<std::string> recordings;
  std::vector<bool> marker_seen;  // whether the marker was on the disk at each look
};

std::string WholeScreen(World& world) {
  std::string cells;
  for (int row = 1; row <= 25; ++row) {
    cells += world.ScreenText(row, 1, 80);
    for (int column = 1; column <= 80; ++column) cells += char(world.ScreenAttr(row, column));
  }
  return cells;
}

RunRecord RunWithMarkerChanges(bool remember) {
  World world;
  RunRecord record;
  const std::string marker = world.Folder('C') + "/11$$.DAT";
  // Line 1 from 2 s to 4 s, line 2 from 6 s to 8.5 s.
  world.BoxScript("2 1 2 noise:1\n6 2 2.5 noise:2\n");
  world.Computer().Events().Subscribe([&record](const computer::Event& event) {
    std::string line = std::to_string(event.local_ms) + " " + event.name;
    for (const auto& [key, value] : event.fields) {
      // The host's time and the run's own temporary folder differ from run to run.
      if (key != "host_time" && key != "drives")
        line.append(" ").append(key).append("=").append(value);
    }
    record.events.push_back(line);
  });
  world.Computer().At(0.01, [remember] { dos::Kernel::Current().RememberSearches(remember); });
  auto look = [&] {
    record.screens.push_back(WholeScreen(world));
    record.marker_seen.push_back(access(marker.c_str(), F_OK) == 0);
  };
  // Taken away while no recording is open: the recorder makes it again.
  world.Computer().At(4.5, [&] { unlink(marker.c_str()); });
  world.Computer().At(5.0, look);
  // Put there during a call: the recorder takes it away.
  world.Computer().At(7.0, [&] { std::ofstream(marker) << "someone"; });
  world.Computer().At(7.5, look);
  // Taken away and put back between two passes of the main loop, once idle again.
  world.Computer().At(9.5, [&] {
    unlink(marker.c_str());
    std::ofstream(marker) << "again";
  });
  world.Computer().At(10.0, look);
  world.RunAndExitAt(11.0);
  look();
  for (int channel = 0; channel < 8; ++channel) {
    for (const RecordingFile& file : world.Recordings(channel)) {
      record.recordings.push_back(file.name + ":" +
                                  std::string(file.bytes.begin(), file.bytes.end()));
    }
  }
  return record;
}

TEST(MarkerSearchMemory, RecordingsEventsAndScreensAreTheSameWithAndWithoutIt) {
  RunRecord remembered = RunWithMarkerChanges(true);
  RunRecord looked_up = RunWithMarkerChanges(false);
  // The run did what it is for: the marker made again, taken away during the call, there at
  // the end.
  EXPECT_EQ(looked_up.marker_seen, (std::vector<bool>{true, false, true, true}));
  ASSERT_EQ(looked_up.recordings.size(), 2u);
  EXPECT_EQ(remembered.marker_seen, looked_up.marker_seen);
  EXPECT_EQ(remembered.recordings, looked_up.recordings);
  EXPECT_EQ(remembered.events, looked_up.events);
  ASSERT_EQ(remembered.screens.size(), looked_up.screens.size());
  for (size_t i = 0; i < remembered.screens.size(); ++i) {
    EXPECT_EQ(remembered.screens[i], looked_up.screens[i]) << "screen " << i;
  }
}

}  // namespace
}  // namespace recorder_test
