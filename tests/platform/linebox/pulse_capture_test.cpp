// SPDX-License-Identifier: MIT
// The box's capture device on a sound server's source, against a PulseAudio daemon the test
// starts: every channel of the source is its own line whatever the source's channel map says,
// and a source that is missing, goes away or is suspended fails the device with the reason,
// never giving it another source's audio.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/linebox/capture_device.h"
#include "tests/platform/linebox/sound_server.h"
#include "tests/support/line_audio.h"
#include "tests/support/temp_folder.h"

namespace pulse_capture_test {
namespace {

using linebox_test::kAuxEightMap;
using linebox_test::kDefaultEightMap;
using linebox_test::NullSink;
using linebox_test::SoundServer;

constexpr int kRateHz = 8000;
constexpr int kChannels = 8;

std::vector<float> Tone(double hz, double seconds, double amplitude = 0.25) {
  std::vector<float> samples(size_t(seconds * kRateHz));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = float(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / kRateHz));
  return samples;
}

// Power at `hz` of every `channels`-th value from `first` (Goertzel), per sample.
double PowerAt(const std::vector<float>& interleaved, int channels, int first, double hz) {
  const double w = 2 * std::numbers::pi * hz / kRateHz;
  double s1 = 0, s2 = 0;
  size_t n = 0;
  for (size_t i = size_t(first); i < interleaved.size(); i += size_t(channels), ++n) {
    const double s0 = interleaved[i] + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  if (n == 0) return 0;
  return (s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / double(n * n);
}

double Loudest(const std::vector<float>& interleaved, int channels, int channel) {
  double loudest = 0;
  for (size_t i = size_t(channel); i < interleaved.size(); i += size_t(channels))
    loudest = std::max(loudest, double(std::abs(interleaved[i])));
  return loudest;
}

class PulseCapture : public ::testing::Test {
 protected:
  ~PulseCapture() override {
    for (const char* name : {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "PULSE_CLIENTCONFIG"})
      unsetenv(name);
  }

  // The server with `modules`; false, the test skipped with the daemon's words, where it cannot
  // start (no pulseaudio, a sandbox without sockets).
  bool Start(const std::vector<std::string>& modules) {
    server_ = std::make_unique<SoundServer>(folder_, modules);
    if (!server_->Ready()) return false;
    for (const std::string& variable : server_->Environment()) {
      const size_t equals = variable.find('=');
      setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }
    return true;
  }

  // Reads `device` as the box does, without waiting, for `seconds` of wall time or until it
  // fails; what it gave, and its fault.
  std::vector<float> ReadFor(linebox::CaptureDevice& device, double seconds, std::string& fault) {
    std::vector<float> all;
    std::vector<float> chunk(size_t(1024 * device.Channels()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      device.PendingFrames();
      const int got = device.Read(chunk.data(), 1024, fault);
      if (got < 0) break;
      all.insert(all.end(), chunk.begin(), chunk.begin() + got * device.Channels());
      if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return all;
  }

  // A null sink's monitor gives its first input only after the sink's first block, up to two
  // seconds; a test's sound is played once input comes.
  void AwaitInput(linebox::CaptureDevice& device) {
    std::string fault;
    for (int tries = 0; tries < 100 && ReadFor(device, 0.05, fault).empty() && fault.empty();) {
      ++tries;
    }
    ASSERT_EQ(fault, "");
  }

  // Eight channels of silence but a 440 Hz tone on channel 1 and 1 kHz on channel 3.
  std::string LinesOneAndThree(double seconds) const {
    std::vector<std::vector<float>> channels(kChannels,
                                             std::vector<float>(size_t(seconds * kRateHz)));
    channels[0] = Tone(440, seconds);
    channels[2] = Tone(1000, seconds);
    return folder_.Write("lines.raw", test_support::InterleavedS16(channels));
  }

  test_support::TempFolder folder_;
  std::unique_ptr<SoundServer> server_;
};

class PulseCaptureMap : public PulseCapture, public ::testing::WithParamInterface<const char*> {};

// Through ALSA's `pulse` device the server remixed a source whose map was not the one the
// device asked for: channel 1 also came out on line 5, and with aux0..aux7 every line was silent.
TEST_P(PulseCaptureMap, GivesEachChannelOfTheSourceAsItIsWhateverItsMap) {
  const std::string map = GetParam();
  if (!Start({NullSink("lines", map)})) GTEST_SKIP() << "no sound server: " << server_->Said();
  std::string error;
  auto device = linebox::OpenPulseCapture("lines.monitor", 0, error);
  ASSERT_TRUE(device) << error;
  EXPECT_EQ(device->Channels(), kChannels);
  EXPECT_EQ(device->RateHz(), kRateHz);
  EXPECT_EQ(device->Description(), "s16le 8000 Hz, 8 channels (" + map + ")");
  AwaitInput(*device);
  const pid_t player = server_->Play("lines", map, LinesOneAndThree(2));
  ASSERT_GT(player, 0);
  std::string fault;
  const std::vector<float> got = ReadFor(*device, 2.5, fault);
  ::waitpid(player, nullptr, 0);
  EXPECT_EQ(fault, "");
  ASSERT_GT(got.size(), size_t(kChannels * kRateHz));  // a second and more of the tones
  EXPECT_GT(PowerAt(got, kChannels, 0, 440), 100 * PowerAt(got, kChannels, 0, 1000));
  EXPECT_GT(PowerAt(got, kChannels, 2, 1000), 100 * PowerAt(got, kChannels, 2, 440));
  EXPECT_NEAR(Loudest(got, kChannels, 0), 0.25, 0.01);
  EXPECT_NEAR(Loudest(got, kChannels, 2), 0.25, 0.01);
  for (int channel : {1, 3, 4, 5, 6, 7}) {
    EXPECT_EQ(Loudest(got, kChannels, channel), 0) << "channel " << channel + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, PulseCaptureMap, ::testing::Values(kDefaultEightMap, kAuxEightMap),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "DefaultMap" : "AuxMap");
                         });

TEST_F(PulseCapture, RefusesASourceThatIsNotThereOrMoreChannelsThanItHas) {
  if (!Start({NullSink("lines", "aux0,aux1")})) {
    GTEST_SKIP() << "no sound server: " << server_->Said();
  }
  const struct {
    const char* source;
    int channels;
    const char* error;
  } rows[] = {
      {"nothere", 0, "is not on the sound server (pactl list short sources lists those that are)"},
      {"lines", 0, "is not on the sound server (pactl list short sources lists those that are)"},
      {"lines.monitor", 3, "has 2 channels, 3 are mapped"},
  };
  for (const auto& row : rows) {
    std::string error;
    EXPECT_FALSE(linebox::OpenPulseCapture(row.source, row.channels, error)) << row.source;
    EXPECT_EQ(error, row.error) << row.source;
  }
  std::string error;
  EXPECT_TRUE(linebox::OpenPulseCapture("lines.monitor", 2, error)) << error;
}

TEST_F(PulseCapture, SaysWhenNoServerAnswersAndStartsNoneOfItsOwn) {
  setenv("PULSE_SERVER", (folder_ / "no.socket").c_str(), 1);
  setenv("PULSE_CLIENTCONFIG", folder_.Write("client.conf", "autospawn = yes\n").c_str(), 1);
  std::string error;
  EXPECT_FALSE(linebox::OpenPulseCapture("lines.monitor", 0, error));
  EXPECT_EQ(error, "cannot be reached: no sound server answers (Connection refused)");
}

// The server used to move the stream to whatever source was left, and every line recorded it.
TEST_F(PulseCapture, ASourceThatGoesAwayFailsTheDeviceAndNoOtherSourceIsRead) {
  if (!Start({NullSink("desk", kDefaultEightMap), "set-default-source desk.monitor"})) {
    GTEST_SKIP() << "no sound server: " << server_->Said();
  }
  int status = -1;
  const std::string module =
      server_->Pactl({"load-module", "module-null-sink", "sink_name=lines", "rate=8000",
                      "channels=8", std::string("channel_map=") + kAuxEightMap},
                     &status);
  ASSERT_EQ(status, 0) << module;
  std::vector<std::vector<float>> desk(kChannels, Tone(1000, 6));
  const pid_t player = server_->Play("desk", kDefaultEightMap,
                                     folder_.Write("desk.raw", test_support::InterleavedS16(desk)));
  ASSERT_GT(player, 0);
  std::string error;
  auto device = linebox::OpenPulseCapture("lines.monitor", 0, error);
  ASSERT_TRUE(device) << error;
  AwaitInput(*device);
  std::string fault;
  std::vector<float> got = ReadFor(*device, 0.5, fault);
  EXPECT_EQ(fault, "");
  EXPECT_FALSE(got.empty());
  server_->Pactl({"unload-module", module.substr(0, module.find('\n'))}, &status);
  ASSERT_EQ(status, 0);
  const std::vector<float> after = ReadFor(*device, 3, fault);
  got.insert(got.end(), after.begin(), after.end());
  EXPECT_EQ(fault, "removed from the sound server (Entity killed)");
  for (int channel = 0; channel < kChannels; ++channel) {
    EXPECT_EQ(Loudest(got, kChannels, channel), 0) << "channel " << channel + 1;
  }
  EXPECT_FALSE(linebox::OpenPulseCapture("lines.monitor", 0, error));
  ::kill(player, SIGTERM);
  ::waitpid(player, nullptr, 0);
}

TEST_F(PulseCapture, ASuspendedSourceFailsTheDeviceWhileItIsSuspended) {
  if (!Start({NullSink("lines", kAuxEightMap)})) {
    GTEST_SKIP() << "no sound server: " << server_->Said();
  }
  std::string error;
  auto device = linebox::OpenPulseCapture("lines.monitor", 0, error);
  ASSERT_TRUE(device) << error;
  AwaitInput(*device);
  int status = -1;
  // A sink's monitor is suspended with its sink.
  server_->Pactl({"suspend-sink", "lines", "1"}, &status);
  ASSERT_EQ(status, 0);
  std::string fault;
  ReadFor(*device, 2, fault);
  EXPECT_EQ(fault, "suspended (Entity killed)");
  EXPECT_FALSE(linebox::OpenPulseCapture("lines.monitor", 0, error));
  EXPECT_EQ(error, "is suspended (Bad state)");
  server_->Pactl({"suspend-sink", "lines", "0"}, &status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(linebox::OpenPulseCapture("lines.monitor", 0, error)) << error;
}

// A sound server suspends a source that nobody records from; the box's stream is what wakes it.
TEST_F(PulseCapture, ASourceSuspendedForIdlenessIsWokenNotRefused) {
  if (!Start({NullSink("lines", kAuxEightMap), "load-module module-suspend-on-idle timeout=1"})) {
    GTEST_SKIP() << "no sound server: " << server_->Said();
  }
  bool idle = false;
  for (int tries = 0; tries < 100 && !idle; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    idle = server_->Pactl({"list", "short", "sources"}).find("SUSPENDED") != std::string::npos;
  }
  ASSERT_TRUE(idle);
  std::string error;
  auto device = linebox::OpenPulseCapture("lines.monitor", 0, error);
  ASSERT_TRUE(device) << error;
  AwaitInput(*device);
  std::string fault;
  EXPECT_FALSE(ReadFor(*device, 0.2, fault).empty());
  EXPECT_EQ(fault, "");
}

}  // namespace
}  // namespace pulse_capture_test
