// SPDX-License-Identifier: MIT
// The device against a real sound server: a private PulseAudio daemon with a null sink, whose
// monitor is recorded while a tone plays. What the recording holds is what a listener heard.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/mci/wave_audio_device.h"
#include "tests/platform/mci/mci_fixture.h"
#include "tests/platform/mci/private_sound_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_builder.h"

namespace {

using mci_test::kCaptureRateHz;

constexpr int kFileRateHz = 7860;
constexpr int kToneMs = 1500;
// Well above the server's dither and resampler ripple, well below the tone's peaks (about 25000).
constexpr int kToneThreshold = 1500;

std::vector<uint8_t> ToneSamples(int ms) {
  std::vector<uint8_t> samples(int64_t(kFileRateHz) * ms / 1000);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = uint8_t(128 + std::lround(100 * std::sin(2 * M_PI * 1000.0 * i / kFileRateHz)));
  }
  return samples;
}

// Milliseconds from the first to the last captured sample that belongs to the tone.
std::optional<double> HeardToneMs(const std::string& capture) {
  std::ifstream in(capture, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::optional<size_t> first, last;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    int16_t value = int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    if (std::abs(value) < kToneThreshold) continue;
    if (!first) first = i / 2;
    last = i / 2;
  }
  if (!first) return std::nullopt;
  return (*last - *first + 1) * 1000.0 / kCaptureRateHz;
}

TEST(HostAudioOutputTest, EndIsNotifiedOnlyAfterTheLastSampleHasBeenHeard) {
  mci_test::PrivateSoundServer server;
  if (!server.Missing().empty()) GTEST_SKIP() << "no sound server to play to: " << server.Missing();
  // Qt's sound backend connects once per process, at its first use, which is this test's.
  qputenv("PULSE_SERVER", server.Server().toUtf8());
  qunsetenv("LINEREC_AUDIO");
  mci_test::EnsureEventLoop();
  test_support::TempFolder folder;
  std::string wav = folder / "tone.wav";
  std::string capture = folder / "heard.raw";
  std::vector<uint8_t> tone = ToneSamples(kToneMs);
  test_support::WriteBytes(
      wav, test_support::BuildWav(
               {.rate_hz = kFileRateHz, .frames = int64_t(tone.size()), .samples = tone}));
  ASSERT_TRUE(server.StartCapture(capture)) << "the null sink's monitor records nothing";

  mci::WaveAudioDevice device;
  ASSERT_EQ(device.Open(wav), mci::Error::kNone);
  QEventLoop loop;
  std::vector<mci::NotifyResult> notes;
  int64_t position_at_end = -1;
  device.SetNotifyHandler([&](mci::NotifyResult result) {
    notes.push_back(result);
    position_at_end = device.PositionMs();
    device.Close();  // as the viewer moves on at once: whatever is still unheard is lost now
    loop.quit();
  });
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  ASSERT_EQ(device.Play(true), mci::Error::kNone);
  loop.exec();
  server.FinishCapture(capture, 500);

  ASSERT_EQ(notes, std::vector<mci::NotifyResult>{mci::NotifyResult::kSuccessful});
  EXPECT_EQ(position_at_end, kToneMs);
  std::optional<double> heard_ms = HeardToneMs(capture);
  ASSERT_TRUE(heard_ms.has_value()) << "the tone never reached the sound server";
  EXPECT_NEAR(*heard_ms, kToneMs, 5.0);
}

}  // namespace
