// SPDX-License-Identifier: MIT
// The player against a sound server that goes away: a private PulseAudio daemon with a null sink,
// killed while a recording plays through it and left down for the next play. The recording
// must not count as played: it goes on in silence to its end, in time, and the operator is told
// why nothing is heard; the next play runs on the silent clock as on a machine without sound.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/mci/mci_error.h"
#include "platform/mci/wave_audio_device.h"
#include "platform/vcl/application.h"
#include "platform/vcl/form.h"
#include "platform/vcl/media_player.h"
#include "tests/platform/mci/private_sound_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_builder.h"

namespace {

using namespace std::chrono_literals;
using Notes = std::vector<vcl::TMPNotifyValues>;

constexpr int kRateHz = 7860;
constexpr int kLengthMs = 900;
constexpr int kKillAtMs = 300;
// The server's playback clock is read as it last reported it, which may run a little ahead of
// the host's.
constexpr int kServerClockSlackMs = 50;

// Lets the event loop run until `done`, for `limit` at most.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(SoundServerGoneTest, PlayGoesOnInSilenceWithTheDevicesErrorAndTheNextPlaysOnTheClock) {
  mci_test::PrivateSoundServer server;
  if (!server.Missing().empty()) GTEST_SKIP() << "no sound server to play to: " << server.Missing();
  ASSERT_TRUE(server.KeepRendering()) << "the sound server takes no stream";
  // Qt's sound backend connects once per process, at its first use, which is this test's.
  qputenv("PULSE_SERVER", server.Server().toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qunsetenv("LINEREC_AUDIO");
  int argc = 1;
  char name[] = "sound_server_gone_test";
  char* argv[] = {name, nullptr};
  vcl::TApplication application(argc, argv);
  std::vector<std::string> boxes;
  application.SetMessageBoxHandler([&boxes](const vcl::MessageBoxRequest& request) {
    boxes.push_back(request.text);
    return vcl::IDOK;
  });
  test_support::TempFolder folder;
  const std::string wav = folder / "call.wav";
  test_support::WriteBytes(
      wav, test_support::BuildWav({.rate_hz = kRateHz, .frames = kRateHz * kLengthMs / 1000}));
  vcl::TForm form;
  vcl::TMediaPlayer player(&form, std::make_unique<mci::WaveAudioDevice>());
  Notes notes;
  player.OnNotify = [&] { notes.push_back(player.NotifyValue()); };
  player.SetFileName(wav);  // no Windows file services are selected: the host path as it stands
  player.SetNotify(false);  // only the plays are to be heard of
  player.Open();

  QElapsedTimer since_play;
  since_play.start();
  player.Play();
  ASSERT_TRUE(RunUntil([&] { return player.Position() >= kKillAtMs; }, 10s));
  ASSERT_EQ(server.PlayingStreams(), 2) << "the play never reached the sound server";
  const int64_t heard_ms = player.Position();
  server.Kill();
  ASSERT_TRUE(RunUntil([&] { return !boxes.empty() || !notes.empty(); }, 10s))
      << "the breakdown went unnoticed";
  EXPECT_EQ(notes, Notes{}) << "the recording counted as ended when its sound stopped";
  EXPECT_EQ(player.Mode(), vcl::mpPlaying);
  EXPECT_EQ(boxes, std::vector<std::string>{mci::ErrorText(mci::Error::kHardware)});
  EXPECT_EQ(player.Error(), static_cast<int>(mci::Error::kHardware));
  EXPECT_EQ(player.ErrorMessage(), mci::ErrorText(mci::Error::kHardware));
  EXPECT_GE(player.Position(), heard_ms) << "the play went back to its start";
  ASSERT_TRUE(RunUntil([&] { return !notes.empty(); }, 10s));
  EXPECT_EQ(notes, Notes{vcl::nvSuccessful});
  EXPECT_EQ(player.Position(), kLengthMs);
  EXPECT_GE(since_play.elapsed(), kLengthMs - kServerClockSlackMs);

  boxes.clear();
  notes.clear();
  since_play.restart();
  player.Play();  // from the start again, as Play at the end rewinds
  EXPECT_EQ(player.Mode(), vcl::mpPlaying);
  ASSERT_TRUE(RunUntil([&] { return !notes.empty(); }, 10s));
  EXPECT_EQ(notes, Notes{vcl::nvSuccessful});
  EXPECT_EQ(player.Position(), kLengthMs);
  EXPECT_GE(since_play.elapsed(), kLengthMs);
  EXPECT_EQ(boxes, std::vector<std::string>{}) << "a play with no sound server is silent";
  EXPECT_EQ(player.Error(), 0);
}

}  // namespace
