// SPDX-License-Identifier: MIT
// The recorder's PC keeps to the host's local time when no fixed start is given: after the host
// stalled, a recording is named with the second the host's clock shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/recording_name.h"
#include "platform/computer/launcher.h"
#include "platform/pc/machine.h"
#include "platform/terminal/front_end.h"
#include "tests/platform/terminal/fake_host_clock.h"
#include "tests/support/recorder_world.h"

namespace recorder_test {
namespace {

constexpr int64_t kSecondNs = 1'000'000'000;

// The name of the one recording of a call at 20.3 s of the PC's run, on a host that stalls for
// `stall_ns` at 10 s: the process is stopped, the host's clock runs on meanwhile.
std::string NameOfTheCallAfterAStall(int64_t stall_ns) {
  World world;
  world.BoxScript("20.3 1 2 noise:5\n");
  terminal_test::FakeHostClock host(kDefaultClock * kSecondNs + 300'000'000);
  terminal::FrontEndOptions options;
  options.follow_host_clock = true;
  options.host_clock = &host;
  terminal::FrontEnd front_end(world.Computer().Machine(), options);
  front_end.Start();
  world.Computer().At(10.0, [&host, stall_ns] { host.Pass(stall_ns); });
  world.RunAndExitAt(24.0);
  front_end.Stop();
  std::vector<RecordingFile> files = world.Recordings(0);
  return files.size() == 1 ? files[0].name : "";
}

TEST(RecorderClockFollow, RecordingAfterAStallIsNamedWithTheHostsSecond) {
  std::optional<common::DecodedRecordingName> unstalled =
      common::DecodeRecordingName(NameOfTheCallAfterAStall(0));
  ASSERT_TRUE(unstalled);
  common::RecordingTime five_seconds_on = unstalled->start;
  for (int second = 0; second < 5; ++second) five_seconds_on = common::NextSecond(five_seconds_on);
  EXPECT_EQ(NameOfTheCallAfterAStall(5 * kSecondNs),
            common::EncodeRecordingName(five_seconds_on, 0));
}

struct ClockSetting {
  const char* pc_clock;  // nullptr: not set
  bool follows;
};

// Only a PC started on the host's own time keeps to it; a fixed start is the PC's own clock.
TEST(RecorderClockFollow, FollowsTheHostOnlyWithoutAFixedStart) {
  test_support::TempFolder drive;
  for (const ClockSetting& setting :
       {ClockSetting{nullptr, true}, ClockSetting{"2024-02-29T23:59:58", false}}) {
    SCOPED_TRACE(setting.pc_clock ? setting.pc_clock : "unset");
    std::string drives = "C=" + drive.Path();
    auto getenv = [&](const char* name) -> const char* {
      if (std::string(name) == "PC_DRIVES") return drives.c_str();
      if (std::string(name) == "PC_CLOCK") return setting.pc_clock;
      return nullptr;
    };
    std::string error;
    auto settings = computer::LoadSettings(getenv, false, error);
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(computer::FrontEndOptionsForHost(*settings).follow_host_clock, setting.follows);
  }
}

}  // namespace
}  // namespace recorder_test
