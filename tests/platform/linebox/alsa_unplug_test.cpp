// SPDX-License-Identifier: MIT
// The recorder on a sound card that is pulled out in the middle of a call, through the real ALSA
// library: a test PCM of our own (alsa_fail_plugin.cpp) plays a tone on line 1 and then fails
// as a card that is gone does, or overruns at every read. The alarm sounds, the call is closed
// with what was captured, and once the card is plugged in again the box reopens it and the next
// call records. A short storm of overruns is ridden out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "common/recording_format.h"
#include "common/recording_name.h"
#include "platform/computer/dos_computer.h"
#include "platform/computer/settings.h"
#include "platform/linebox/capture_lines.h"
#include "platform/linebox/line_box.h"
#include "platform/pc/machine.h"
#include "platform/pc/pit.h"
#include "recorder/linerec.h"
#include "tests/support/line_audio.h"
#include "tests/support/temp_folder.h"

namespace alsa_unplug_test {
namespace {

namespace fs = std::filesystem;

constexpr double kLineRate = 7860;
constexpr double kTickSeconds = 65536.0 / 1193182.0;
constexpr double kToneS = 1;  // into each stream
constexpr double kPullS = 5;
constexpr double kRunS = 20;
// The box's capture source gives up on a card that delivers nothing for this long.
constexpr double kStallS = 2;

struct Unplug {
  const char* error;
  int storm_overruns;  // 0: the card is gone until it is plugged in again
  bool card_fails;
  const char* name;
};

class PulledCard : public ::testing::TestWithParam<Unplug> {
 protected:
  ~PulledCard() override { unsetenv("ALSA_CONFIG_PATH"); }

  void PlugIn(long long pull_after_frames) {
    folder_.Write("plug", std::to_string(pull_after_frames) + "\n");
  }

  std::optional<computer::Settings> Settings() {
    const std::string config = std::string("pcm_type.linefail { lib \"") + LINEFAIL_PLUGIN +
                               "\" }\npcm.card {\n type linefail\n plug \"" + folder_ / "plug" +
                               "\"\n error \"" + GetParam().error + "\"\n storm " +
                               std::to_string(GetParam().storm_overruns) + "\n tone_from " +
                               std::to_string(int(kToneS * 8000)) + "\n}\n";
    setenv("ALSA_CONFIG_PATH", folder_.Write("asound.conf", config).c_str(), 1);
    fs::create_directories(folder_ / "c");
    environment_ = {{"PC_DRIVES", "C=" + folder_ / "c"},
                    {"PC_SPEED", "max"},
                    {"PC_CLOCK", "2005-03-07T09:04:00"},
                    {"PC_SCREEN", "none"},
                    {"PC_KEYS", std::to_string(int(kRunS)) + " 5837<Enter>"},
                    {"LINEBOX", "alsa:card"}};
    std::string error;
    auto settings = test_support::SettingsFrom(environment_, error);
    EXPECT_TRUE(settings) << error;
    return settings;
  }

  std::vector<std::vector<uint8_t>> RecordingsOfLine1() const {
    return test_support::RecordingsOfLine(fs::path(folder_ / "c"), 0);
  }

  test_support::TempFolder folder_;
  std::map<std::string, std::string> environment_;
};

TEST_P(PulledCard, AlarmsKeepsTheCallAndRecordsAgainWhenTheCardIsBack) {
  const Unplug& unplug = GetParam();
  PlugIn(std::llround(kPullS * 8000));
  auto settings = Settings();
  ASSERT_TRUE(settings);
  computer::DosComputer computer(*settings);
  computer.Box()->RecordSentSamples(true);
  pc::Machine& machine = computer.Machine();
  double alarm_s = -1;
  double quiet_s = -1;
  machine.Timer().SetSpeakerListener([&](bool on, double hz) {
    if (on && alarm_s < 0 && std::abs(hz - 500) < 1) {
      alarm_s = machine.NowNs() / 1e9;
      PlugIn(-1);  // the card is back, and stays
    }
    if (!on && alarm_s > 0 && quiet_s < 0) quiet_s = machine.NowNs() / 1e9;
  });
  computer.PowerOffAt(kRunS + 10);  // should the exit code not end it
  ASSERT_EQ(computer.Run(&linerec::LinerecMain, {}), 0) << computer.StandardError();

  auto& capture = *static_cast<linebox::CaptureLines*>(computer.Box()->Source());
  std::vector<std::vector<uint8_t>> files = RecordingsOfLine1();
  const std::vector<uint8_t>& sent = computer.Box()->SentSamples(1);
  if (!unplug.card_fails) {
    EXPECT_LT(alarm_s, 0);
    EXPECT_EQ(capture.Counts().overruns, uint64_t(unplug.storm_overruns));
    EXPECT_EQ(capture.Counts().failures, 0u);
    EXPECT_EQ(files.size(), 1u);
    return;
  }
  const double stall_s =
      unplug.storm_overruns == 0 && std::string(unplug.error) == "EPIPE" ? kStallS : 0;
  ASSERT_GT(alarm_s, 0) << capture.LastFault();
  EXPECT_LE(alarm_s, kPullS + stall_s + 31 * kTickSeconds + 0.02);
  EXPECT_GT(quiet_s, alarm_s);                 // the box is alive again
  EXPECT_LE(quiet_s, kPullS + stall_s + 3.3);  // at the first try to reopen after it was back
  EXPECT_EQ(capture.Counts().opens, 2u);
  ASSERT_EQ(files.size(), 2u);
  // The call the card was pulled from holds every sample sent before, but the coder's last run.
  const size_t first_call = size_t((kPullS - kToneS - 0.05) * kLineRate);
  EXPECT_NEAR(double(files[0].size()), double(first_call), 300);
  for (size_t i = 0; i < files[0].size(); ++i) ASSERT_EQ(files[0][i], sent[i] & 0xFE) << i;
  // The next call: the tone from a second into the reopened stream until the recorder ends.
  EXPECT_GT(files[1].size(), size_t((kRunS - quiet_s - kToneS - 1) * kLineRate));
}

// The card is not plugged in when the recorder starts (a USB interface that comes late at boot):
// the recorder starts all the same, with its box failed, and sounds the alarm; the box opens the
// card at its first try once it is there, and the call on line 1 is recorded.
TEST(LateCard, TheRecorderStartsWithItsBoxFailedAndRecordsOnceTheCardIsThere) {
  test_support::TempFolder folder;
  const std::string config = std::string("pcm_type.linefail { lib \"") + LINEFAIL_PLUGIN +
                             "\" }\npcm.card {\n type linefail\n plug \"" + folder / "plug" +
                             "\"\n tone_from " + std::to_string(int(kToneS * 8000)) + "\n}\n";
  setenv("ALSA_CONFIG_PATH", folder.Write("asound.conf", config).c_str(), 1);
  fs::create_directories(folder / "c");
  const std::map<std::string, std::string> environment = {
      {"PC_DRIVES", "C=" + folder / "c"},
      {"PC_SPEED", "max"},
      {"PC_CLOCK", "2005-03-07T09:04:00"},
      {"PC_SCREEN", "none"},
      {"PC_KEYS", std::to_string(int(kRunS)) + " 5837<Enter>"},
      {"LINEBOX", "alsa:card"}};
  std::string error;
  auto settings = test_support::SettingsFrom(environment, error, {.device_may_come_later = true});
  ASSERT_TRUE(settings) << error;
  computer::DosComputer computer(*settings);
  pc::Machine& machine = computer.Machine();
  double alarm_s = -1;
  double quiet_s = -1;
  machine.Timer().SetSpeakerListener([&](bool on, double hz) {
    if (on && alarm_s < 0 && std::abs(hz - 500) < 1) {
      alarm_s = machine.NowNs() / 1e9;
      folder.Write("plug", "-1\n");  // plugged in, for good
    }
    if (!on && alarm_s > 0 && quiet_s < 0) quiet_s = machine.NowNs() / 1e9;
  });
  std::vector<std::string> seen;
  std::string reason_when_failed;
  computer.Events().Subscribe([&](const computer::Event& event) {
    seen.push_back(event.name);
    if (event.name == "box_failed") reason_when_failed = event.Field("reason");
  });
  computer.PowerOffAt(kRunS + 10);
  ASSERT_EQ(computer.Run(&linerec::LinerecMain, {}), 0) << computer.StandardError();
  unsetenv("ALSA_CONFIG_PATH");

  ASSERT_GT(alarm_s, 0);
  EXPECT_LT(alarm_s, 2.5);  // the recorder's supervision, as for a box that stops
  EXPECT_GT(quiet_s, alarm_s);
  EXPECT_LE(quiet_s, 3.3);  // the box's try at 3 s found the card
  EXPECT_EQ(reason_when_failed, "ALSA device 'card' cannot be opened for capture: No such device");
  EXPECT_EQ(computer.Box()->FaultReason(), "");
  auto at = [&seen](const char* name) { return std::find(seen.begin(), seen.end(), name); };
  ASSERT_NE(at("box_failed"), seen.end());
  EXPECT_GT(at("box_back"), at("box_failed"));
  auto& capture = *static_cast<linebox::CaptureLines*>(computer.Box()->Source());
  EXPECT_EQ(capture.Lines(), 8);  // as many as the card has, known once it was there
  std::vector<std::vector<uint8_t>> files = test_support::RecordingsOfLine(folder / "c", 0);
  ASSERT_EQ(files.size(), 1u);
  // The tone from a second into the stream until the recorder ends.
  EXPECT_GT(files[0].size(), size_t((kRunS - quiet_s - kToneS - 1) * kLineRate));
}

INSTANTIATE_TEST_SUITE_P(Cards, PulledCard,
                         ::testing::Values(Unplug{"ENODEV", 0, true, "GoneNoSuchDevice"},
                                           Unplug{"EIO", 0, true, "GoneInputOutputError"},
                                           Unplug{"EPIPE", 0, true, "OverrunsAtEveryRead"},
                                           Unplug{"EPIPE", 20, false, "ShortStormOfOverruns"}),
                         [](const ::testing::TestParamInfo<Unplug>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace alsa_unplug_test
