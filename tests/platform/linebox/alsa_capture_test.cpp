// SPDX-License-Identifier: MIT
// The capture source through the real ALSA library: a test configuration (ALSA_CONFIG_PATH)
// names PCMs of the `file` plugin, which capture from a raw file the test writes, unpaced.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "platform/computer/settings.h"
#include "platform/linebox/capture_device.h"
#include "platform/linebox/capture_lines.h"
#include "tests/platform/linebox/box_fixture.h"
#include "tests/support/line_audio.h"
#include "tests/support/temp_folder.h"

namespace linebox_test {
namespace {

// Interleaved 16-bit little-endian frames.
void WriteRaw(const std::string& path, const std::vector<int16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  for (int16_t s : samples) {
    const char bytes[2] = {char(s & 0xFF), char((s >> 8) & 0xFF)};
    out.write(bytes, 2);
  }
}

// Channel c of frame i holds i * 8 + c.
std::vector<int16_t> CountingFrames(int frames, int channels) {
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) samples.push_back(int16_t(i * channels + c));
  }
  return samples;
}

// A test ALSA configuration for as long as the object lives.
class AlsaConfig {
 public:
  AlsaConfig() {
    // `cap` reads capture.raw; `gone` a file that is not there (yet).
    std::string config;
    for (const char* name : {"cap", "gone"}) {
      config += std::string("pcm.") + name + " {\n  type file\n  slave.pcm { type null }\n" +
                "  file \"/dev/null\"\n  infile \"" + folder / (std::string(name) + ".raw") +
                "\"\n  format raw\n}\n";
    }
    setenv("ALSA_CONFIG_PATH", folder.Write("asound.conf", config).c_str(), 1);
  }
  ~AlsaConfig() { unsetenv("ALSA_CONFIG_PATH"); }
  AlsaConfig(const AlsaConfig&) = delete;
  AlsaConfig& operator=(const AlsaConfig&) = delete;

  test_support::TempFolder folder;
};

class AlsaFiles : public ::testing::Test {
 protected:
  std::optional<computer::Settings> Load(std::map<std::string, std::string> environment,
                                         std::string& error, bool device_may_come_later = false) {
    environment.emplace("PC_DRIVES", "C=" + folder.Path());
    return computer::LoadSettings(
        [&environment](const char* name) -> const char* {
          auto it = environment.find(name);
          return it == environment.end() ? nullptr : it->second.c_str();
        },
        {.device_may_come_later = device_may_come_later}, error);
  }

  AlsaConfig alsa;
  const test_support::TempFolder& folder = alsa.folder;
};

class AlsaBox : public BoxOnPort {
 protected:
  AlsaConfig alsa;
  const test_support::TempFolder& folder = alsa.folder;
};

TEST_F(AlsaFiles, AsksForEightChannelsOf16BitAt8000HzAndReadsThemInOrder) {
  WriteRaw(folder / "cap.raw", CountingFrames(1000, 8));
  std::string error;
  auto device = linebox::OpenAlsaCapture("cap", 0, error);
  ASSERT_TRUE(device) << error;
  EXPECT_EQ(device->Channels(), 8);
  EXPECT_EQ(device->RateHz(), 8000);
  EXPECT_EQ(device->Description(), "S16_LE 8000 Hz, 8 channels");
  EXPECT_FALSE(device->PendingFrames().has_value());  // a file: not paced
  std::vector<float> frames(300 * 8);
  int read = 0;
  while (read < 300) {
    int got = device->Read(frames.data() + read * 8, 300 - read, error);
    ASSERT_GT(got, 0) << error;
    read += got;
  }
  for (int i = 0; i < 300 * 8; ++i) ASSERT_EQ(frames[size_t(i)] * 32768.0f, float(i)) << i;
}

TEST_F(AlsaFiles, BadSettingsStopTheProgramWithOneLineNamingTheSetting) {
  WriteRaw(folder / "cap.raw", CountingFrames(100, 8));
  const std::pair<std::map<std::string, std::string>, std::string> rows[] = {
      {{{"LINEBOX", "alsa:nothere"}},
       "LINEBOX: ALSA device 'nothere' cannot be opened for capture: No such file or directory"},
      {{{"LINEBOX", "alsa:gone"}},
       "LINEBOX: ALSA device 'gone' cannot be opened for capture: No such file or directory"},
      {{{"LINEBOX", "alsa:cap"}, {"LINEBOX_CHANNELS", "1,0"}},
       "LINEBOX_CHANNELS: expected capture channels 1..64 for lines 1, 2 ... as '1,2,3', got '0' "
       "in '1,0'"},
      {{{"LINEBOX", "alsa:cap"}, {"LINEBOX_CHANNELS", "1,2,3,4,5,6,7,8,1"}},
       "LINEBOX_CHANNELS: maps 9 lines; the box has 8"},
      {{{"LINEBOX", "alsa:cap"}, {"LINEBOX_VOX_DBFS", "-40,-30"}},
       "LINEBOX: LINEBOX_VOX_DBFS has 2 values for 8 lines: give one for all, or one per line"},
      {{{"LINEBOX", "alsa:cap"}, {"LINEBOX_VOX_DBFS", "-40dB"}},
       "LINEBOX_VOX_DBFS: expected numbers from -90 to 0, one for all lines or one per line, got "
       "'-40dB' in '-40dB'"},
      {{{"LINEBOX", "alsa:cap"}, {"LINEBOX_VOX_HOLD", "90"}},
       "LINEBOX_VOX_HOLD: expected numbers from 0 to 60, one for all lines or one per line, got "
       "'90' in '90'"},
      {{{"LINEBOX", "alsa:cap"}, {"LINEBOX_VOX_ATTACK", "-1"}, {"LINEBOX_GAIN_DB", "x"}},
       "LINEBOX_VOX_ATTACK: expected numbers from 0 to 2, one for all lines or one per line, got "
       "'-1' in '-1'\nLINEBOX_GAIN_DB: expected numbers from -40 to 40, one for all lines or one "
       "per line, got 'x' in 'x'"},
      {{{"LINEBOX", "alsa:cap"}, {"LINEBOX_AGC", "yes"}},
       "LINEBOX_AGC: expected on or off, one for all lines or one per line, got 'yes' in 'yes'"},
      {{{"LINEBOX", "alsa:cap"}, {"LINEBOX_AGC", "on,off"}},
       "LINEBOX: LINEBOX_AGC has 2 values for 8 lines: give one for all, or one per line"},
      // With the automatic gain on, LINEBOX_GAIN_DB is its ceiling: 0 would leave it nothing.
      {{{"LINEBOX", "alsa:cap"}, {"LINEBOX_AGC", "on"}},
       "LINEBOX: LINEBOX_AGC is on for line 1, whose LINEBOX_GAIN_DB is 0: with the AGC on, "
       "LINEBOX_GAIN_DB is the most it may amplify (as 30)"},
      {{{"LINEBOX", "alsa:cap"},
        {"LINEBOX_CHANNELS", "1,2"},
        {"LINEBOX_AGC", "off,on"},
        {"LINEBOX_GAIN_DB", "20,-6"}},
       "LINEBOX: LINEBOX_AGC is on for line 2, whose LINEBOX_GAIN_DB is -6: with the AGC on, "
       "LINEBOX_GAIN_DB is the most it may amplify (as 30)"},
  };
  for (const auto& [environment, expected] : rows) {
    std::string error;
    EXPECT_FALSE(Load(environment, error)) << expected;
    EXPECT_EQ(error, expected);
  }
}

// The service waits for its device: one that is not there is no fault of the settings, while
// what waiting cannot mend still stops the start.
TEST_F(AlsaFiles, ADeviceNotThereYetIsAwaitedAndTheRestIsCheckedWithoutIt) {
  const std::pair<std::map<std::string, std::string>, std::string> rows[] = {
      {{{"LINEBOX", "alsa:gone"}}, ""},
      {{{"LINEBOX", "alsa:nothere"}, {"LINEBOX_CHANNELS", "3,1"}, {"LINEBOX_VOX_HOLD", "1,2"}}, ""},
      {{{"LINEBOX", "alsa:gone"}, {"LINEBOX_CHANNELS", "1,2"}, {"LINEBOX_VOX_DBFS", "-40,-30,-20"}},
       "LINEBOX: LINEBOX_VOX_DBFS has 3 values for 2 lines: give one for all, or one per line"},
      {{{"LINEBOX", "alsa:gone"}, {"LINEBOX_GAIN_DB", "loud"}},
       "LINEBOX_GAIN_DB: expected numbers from -40 to 40, one for all lines or one per line, got "
       "'loud' in 'loud'"},
  };
  for (const auto& [environment, expected] : rows) {
    std::string error;
    auto settings = Load(environment, error, /*device_may_come_later=*/true);
    EXPECT_EQ(error, expected);
    if (!expected.empty()) continue;
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->line_box.capture.lines.empty()) << "known once the device is there";
  }
}

TEST_F(AlsaFiles, LinesTakeTheirChannelsAndSettingsOneForAllOrOnePerLine) {
  WriteRaw(folder / "cap.raw", CountingFrames(100, 8));
  std::string error;
  auto settings = Load({{"LINEBOX", "alsa:cap"},
                        {"LINEBOX_CHANNELS", "3,1,8"},
                        {"LINEBOX_VOX_DBFS", "-35,-42.5,-50"},
                        {"LINEBOX_VOX_HOLD", "2.5"},
                        {"LINEBOX_AGC", "on,off,on"},
                        {"LINEBOX_GAIN_DB", "30,0,12.5"}},
                       error);
  ASSERT_TRUE(settings) << error;
  const linebox::CaptureSettings& capture = settings->line_box.capture;
  ASSERT_EQ(capture.lines.size(), 3u);
  EXPECT_EQ(capture.device_channels, 8);
  const int channels[] = {2, 0, 7};
  const double thresholds[] = {-35, -42.5, -50};
  const double gains[] = {30, 0, 12.5};
  const bool agc[] = {true, false, true};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(capture.lines[i].channel, channels[i]);
    EXPECT_EQ(capture.lines[i].vox.threshold_dbfs, thresholds[i]);
    EXPECT_EQ(capture.lines[i].vox.hold_s, 2.5);
    EXPECT_EQ(capture.lines[i].vox.attack_s, 0.05);
    EXPECT_EQ(capture.lines[i].gain_db, gains[i]);
    EXPECT_EQ(capture.lines[i].agc, agc[i]);
  }
}

// A device that is not there when the box starts: the status line stands still until the
// device appears, then the box comes alive at its next try.
TEST_F(AlsaBox, TheBoxComesAliveWhenItsDeviceAppears) {
  WriteRaw(folder / "cap.raw", CountingFrames(100, 8));
  linebox::BoxProgram program;
  program.kind = linebox::BoxProgram::Kind::kAlsa;
  program.capture.device = "cap";
  std::string error;
  ASSERT_TRUE(linebox::ResolveCapture(program.capture, error)) << error;
  program.capture.device = "gone";
  Plug(std::move(program));
  std::vector<int64_t> dead = StatusChanges(machine, 4 * kSecondNs, kSecondNs / 50);
  WriteRaw(folder / "gone.raw", CountingFrames(8000 * 10, 8));
  std::vector<int64_t> alive = StatusChanges(machine, 8 * kSecondNs, kSecondNs / 50);
  EXPECT_TRUE(dead.empty());
  ASSERT_FALSE(alive.empty());
  EXPECT_LE(alive.front(), int64_t(6.3 * kSecondNs));  // the try at 6 s
  auto& capture = *static_cast<linebox::CaptureLines*>(box->Source());
  EXPECT_EQ(capture.Counts().opens, 1u);
  EXPECT_EQ(capture.DeviceDescription(), "S16_LE 8000 Hz, 8 channels");
}

// Settings loaded while the device was not there: the box starts failed, says why, and takes
// as many lines as the device has once it appears.
TEST_F(AlsaBox, ABoxWhoseDeviceIsMissingAtTheStartFailsUntilItAppears) {
  const std::map<std::string, std::string> environment = {{"PC_DRIVES", "C=" + folder.Path()},
                                                          {"LINEBOX", "alsa:gone"}};
  std::string error;
  auto settings = test_support::SettingsFrom(environment, error, {.device_may_come_later = true});
  ASSERT_TRUE(settings) << error;
  Plug(settings->line_box);
  auto& capture = *static_cast<linebox::CaptureLines*>(box->Source());
  std::vector<int64_t> dead = StatusChanges(machine, 4 * kSecondNs, kSecondNs / 50);
  EXPECT_TRUE(dead.empty());
  EXPECT_TRUE(irqs.empty());
  EXPECT_EQ(box->FaultReason(),
            "ALSA device 'gone' cannot be opened for capture: No such file or directory");
  EXPECT_EQ(capture.Lines(), 0);
  EXPECT_EQ(capture.Counts().failures, 2u);  // at the start and at 3 s

  WriteRaw(folder / "gone.raw", CountingFrames(8000 * 10, 8));
  std::vector<int64_t> alive = StatusChanges(machine, 8 * kSecondNs, kSecondNs / 50);
  ASSERT_FALSE(alive.empty());
  EXPECT_LE(alive.front(), int64_t(6.3 * kSecondNs));  // the try at 6 s
  EXPECT_FALSE(irqs.empty());
  EXPECT_EQ(box->FaultReason(), "");
  EXPECT_EQ(capture.Lines(), 8);  // the file plugin captures as many channels as asked
  EXPECT_EQ(capture.DeviceDescription(), "S16_LE 8000 Hz, 8 channels");
}

}  // namespace
}  // namespace linebox_test
