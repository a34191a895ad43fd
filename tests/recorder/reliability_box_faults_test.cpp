// SPDX-License-Identifier: MIT
// Faults of the line box in the middle of a call: the box-state text and the 500 Hz alarm follow
// the status line and the frames, the call goes on being recorded sample for sample wherever the
// box sends samples, and frames of garbage or filler start no call on the idle lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linebox/line_box.h"
#include "platform/pc/machine.h"
#include "platform/pc/pit.h"
#include "tests/support/recorder_world.h"

namespace recorder_test {
namespace {

constexpr double kTickSeconds = 65536.0 / 1193182.0;
constexpr double kStatusPeriodSeconds = 0.25;  // the box moves its status line this often
constexpr double kFaultStart = 3.0;
constexpr double kFaultEnd = 7.0;
constexpr double kCallEnd = 12.0;
constexpr double kAlarmHz = 500;

struct FaultRow {
  const char* fault;
  bool status_still;  // dead and stuck: the alarm sounds
  bool frames_stop;   // no samples reach the recorder during the fault: the call falls in two
};

struct SpeakerChange {
  double seconds;
  bool on;
  double hz;
};

struct BoxText {
  double seconds;
  std::string text;
};

TEST(RecorderBoxFaults, FaultDuringACallKeepsBoxStateAlarmAndEverySampleSent) {
  const std::vector<FaultRow> rows = {
      {"dead", true, true},     {"silent", false, true}, {"stuck", true, false},
      {"garbage", false, true}, {"filler", false, true},
  };
  const std::string working = Cp866(" Работа  P ");
  const std::string failed = Cp866(" Авария  P ");
  for (const FaultRow& row : rows) {
    SCOPED_TRACE(row.fault);
    World world;
    world.BoxScript("1 1 " + std::to_string(kCallEnd - 1) + " noise:31\n" +
                    std::to_string(kFaultStart) + " box " + row.fault + " " +
                    std::to_string(kFaultEnd - kFaultStart) + "\n");
    computer::DosComputer& computer = world.Computer();
    computer.Box()->RecordSentSamples(true);
    pc::Machine& machine = computer.Machine();
    std::vector<SpeakerChange> speaker;
    machine.Timer().SetSpeakerListener([&](bool on, double hz) {
      speaker.push_back({machine.NowNs() / 1e9, on, hz});
    });
    std::vector<BoxText> shown;
    for (double t = 0.5; t < kCallEnd + 1.5; t += 0.01) {
      computer.At(t, [&, t] {
        std::string text = world.ScreenText(1, 30, 11);
        // Blanked, or the frame's top edge before the first blink.
        if (text != std::string(11, ' ') && text != std::string(11, char(0xCD))) {
          shown.push_back({t, text});
        }
      });
    }
    world.RunAndExitAt(kCallEnd + 2.0);

    // Failed on the 31st tick after the status line's last move before the fault.
    std::vector<SpeakerChange> ons;
    for (const SpeakerChange& change : speaker) {
      if (change.on) ons.push_back(change);
    }
    EXPECT_EQ(!ons.empty(), row.status_still);
    if (!ons.empty()) {
      EXPECT_GE(ons.front().seconds, kFaultStart - kStatusPeriodSeconds + 31 * kTickSeconds);
      EXPECT_LE(ons.front().seconds, kFaultStart + 32 * kTickSeconds + 0.02);
      for (const SpeakerChange& on : ons) EXPECT_NEAR(on.hz, kAlarmHz, 1);
      EXPECT_LE(speaker.back().seconds, kFaultEnd + kStatusPeriodSeconds + 0.05);
      EXPECT_FALSE(speaker.back().on);
    }
    // A dead box is failed from then on until its frames come back; a stuck one is working
    // again after every frame, so the tone is broken up.
    size_t offs_in_fault = 0;
    for (const SpeakerChange& change : speaker) {
      offs_in_fault += !change.on && change.seconds < kFaultEnd;
    }
    if (row.fault == std::string("dead")) {
      EXPECT_EQ(offs_in_fault, 0u);
    } else if (row.fault == std::string("stuck")) {
      EXPECT_GT(offs_in_fault, 10u);
    }

    int failed_seen = 0;
    for (const BoxText& text : shown) {
      bool settled = text.seconds < kFaultStart || text.seconds > kFaultEnd + 1.0;
      bool dead_for_long = row.fault == std::string("dead") &&
                           text.seconds > kFaultStart + 32 * kTickSeconds + 0.02 &&
                           text.seconds < kFaultEnd;
      if (settled || !row.status_still) {
        EXPECT_EQ(text.text, working) << text.seconds;
      } else if (dead_for_long) {
        EXPECT_EQ(text.text, failed) << text.seconds;
      }
      failed_seen += text.text == failed;
    }
    if (row.fault == std::string("dead")) {
      EXPECT_GT(failed_seen, 0);
    }

    // Whatever the box sent on line 1 is in its files, in order: one call, or the part before
    // the fault and the part after it, the first part's last run opening the second's file.
    std::vector<RecordingFile> files = world.Recordings(0);
    ASSERT_EQ(files.size(), row.frames_stop ? 2u : 1u);
    std::vector<uint8_t> recorded;
    for (const RecordingFile& file : files) {
      EXPECT_TRUE(file.decoded.signature_matches);
      EXPECT_EQ(file.decoded.irregular_codes, 0u);
      recorded.insert(recorded.end(), file.decoded.samples.begin(), file.decoded.samples.end());
    }
    const std::vector<uint8_t>& sent = computer.Box()->SentSamples(1);
    EXPECT_EQ(recorded, ExpectedRecordings({sent})[0]);
    double sent_seconds = double(sent.size()) / linebox::kSampleRateHz;
    double sending_seconds = kCallEnd - 1 - (row.frames_stop ? kFaultEnd - kFaultStart : 0);
    EXPECT_NEAR(sent_seconds, sending_seconds, 0.01);
    for (int channel = 1; channel < 8; ++channel) EXPECT_TRUE(world.Recordings(channel).empty());
  }
}

}  // namespace
}  // namespace recorder_test
