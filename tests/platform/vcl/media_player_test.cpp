// SPDX-License-Identifier: MIT
#include "platform/vcl/media_player.h"

#include <gtest/gtest.h>

#include <QTest>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/mci/clock.h"
#include "platform/mci/wave_audio_device.h"
#include "platform/winfs/sys_utils.h"
#include "tests/platform/vcl/vcl_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_builder.h"

namespace {

using vcl::TButtonSet;

constexpr int kRateHz = 7860;

void WriteWav(const std::string& path, int samples) {
  std::vector<uint8_t> data(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) data[size_t(i)] = static_cast<uint8_t>(128 + (i % 16));
  test_support::WriteBytes(
      path, test_support::BuildWav({.rate_hz = kRateHz, .frames = samples, .samples = data}));
}

host::DriveMap Map(const std::string& folder) {
  host::DriveMap map;
  map.Map('C', folder);
  return map;
}

class MediaPlayerTest : public vcl_test::FormTest {
 protected:
  MediaPlayerTest() {
    WriteWav(wav, kRateHz);  // one second
    player.SetBounds(158, 100, 225, 30);
    player.SetVisibleButtons({vcl::btPlay, vcl::btPause, vcl::btStop, vcl::btNext, vcl::btPrev,
                              vcl::btStep, vcl::btBack, vcl::btEject});
    player.OnNotify = [this] { notifications.push_back(player.NotifyValue()); };
  }

  void OpenWav() {
    player.SetFileName("C:\\$$$.Wav");
    player.Open();
  }
  // A press and release of the left button, as the operator makes them.
  void ClickAt(int x, int y) {
    QTest::mouseClick(player.Widget(), Qt::LeftButton, {}, QPoint(x, y));
  }
  void Advance(int ms) {
    clock->AdvanceMs(ms);
    Settle();
  }

  test_support::TempFolder temp;
  std::string folder = temp.Path();
  std::string wav = folder + "/$$$.wav";  // found ignoring case, as on Windows
  winfs::WindowsFileSystem file_system{Map(folder), folder};
  winfs::ScopedSelection selection{file_system};
  std::shared_ptr<mci::VirtualClock> clock = std::make_shared<mci::VirtualClock>();
  vcl::TMediaPlayer player{&form, std::make_unique<mci::WaveAudioDevice>(clock, nullptr)};
  std::vector<vcl::TMPNotifyValues> notifications;
};

TEST_F(MediaPlayerTest, ButtonsFollowTheDeviceState) {
  EXPECT_EQ(player.EnabledButtons(), TButtonSet{});
  EXPECT_EQ(player.Mode(), vcl::mpNotReady);
  EXPECT_EQ(player.DeviceID(), 0);
  OpenWav();
  EXPECT_NE(player.DeviceID(), 0);
  EXPECT_EQ(player.Length(), 1000);
  const TButtonSet stopped{vcl::btPlay, vcl::btNext, vcl::btPrev};
  EXPECT_EQ(player.EnabledButtons(), stopped);
  player.Play();
  EXPECT_EQ(player.EnabledButtons(),
            (TButtonSet{vcl::btPause, vcl::btStop, vcl::btNext, vcl::btPrev}));
  player.Pause();
  EXPECT_EQ(player.Mode(), vcl::mpPaused);
  EXPECT_EQ(player.EnabledButtons(),
            (TButtonSet{vcl::btPlay, vcl::btPause, vcl::btStop, vcl::btNext, vcl::btPrev}));
  player.Pause();  // a second press of Pause goes on
  EXPECT_EQ(player.Mode(), vcl::mpPlaying);
  Advance(1500);
  EXPECT_EQ(player.Mode(), vcl::mpStopped);
  EXPECT_EQ(player.EnabledButtons(), stopped);
  player.Close();
  EXPECT_EQ(player.EnabledButtons(), TButtonSet{});
  EXPECT_NO_THROW(player.Close());
}

TEST_F(MediaPlayerTest, PressAndReleaseAtSevenSevenLandsOnPlay) {
  OpenWav();
  std::vector<vcl::TMPBtnType> clicked;
  player.OnClick = [&](vcl::TMPBtnType button, bool&) { clicked.push_back(button); };
  player.Perform(vcl::WM_LBUTTONDOWN, vcl::MK_LBUTTON, vcl::MakeLParam(7, 7));
  player.Perform(vcl::WM_LBUTTONUP, 0, vcl::MakeLParam(7, 7));
  EXPECT_EQ(clicked, std::vector<vcl::TMPBtnType>{vcl::btPlay});
  EXPECT_EQ(player.Mode(), vcl::mpPlaying);
  ClickAt(225 / 8 + 7, 7);  // the second shown button
  EXPECT_EQ(clicked.back(), vcl::btPause);
  EXPECT_EQ(player.Mode(), vcl::mpPaused);
  player.SetVisibleButtons({vcl::btPause, vcl::btStop});
  ClickAt(7, 7);  // with Play hidden the first place holds Pause
  EXPECT_EQ(clicked.back(), vcl::btPause);
  EXPECT_EQ(player.Mode(), vcl::mpPlaying);
}

TEST_F(MediaPlayerTest, DisabledButtonsAndAClosedPlayerDoNothing) {
  int clicks = 0;
  player.OnClick = [&clicks](vcl::TMPBtnType, bool&) { ++clicks; };
  ClickAt(7, 7);
  EXPECT_EQ(clicks, 0);
  OpenWav();
  ClickAt(225 / 8 * 2 + 7, 7);  // Stop, disabled while stopped
  ClickAt(225 / 8 * 5 + 7, 7);  // Step: a wave device cannot step
  EXPECT_EQ(clicks, 0);
  ClickAt(225 / 8 * 3 + 7, 7);  // Next
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(player.Position(), 1000);
}

// A form's design enables Play, Stop, Next and Prev; before any file is open none of them may
// work, and with automatic enabling none is even shown enabled.
TEST_F(MediaPlayerTest, ClosedPlayerEnablesNothingAndNoPressShowsABox) {
  vcl_test::MessageBoxRecorder recorder;
  int clicks = 0;
  player.OnClick = [&clicks](vcl::TMPBtnType, bool&) { ++clicks; };
  const TButtonSet designed{vcl::btPlay, vcl::btStop, vcl::btNext, vcl::btPrev};
  player.SetEnabledButtons(designed);
  EXPECT_EQ(player.EnabledButtons(), TButtonSet{});
  ClickAt(7, 7);
  player.SetAutoEnable(false);
  player.SetEnabledButtons(TButtonSet::All());
  for (int i = 0; i < 8; ++i) ClickAt(225 * i / 8 + 7, 7);
  for (vcl::TMPBtnType button : {vcl::btPlay, vcl::btStop, vcl::btNext, vcl::btEject})
    player.Click(button);
  EXPECT_TRUE(recorder.boxes.empty());
  EXPECT_EQ(clicks, 0);
  player.SetAutoEnable(true);
  OpenWav();
  EXPECT_EQ(player.EnabledButtons(), (TButtonSet{vcl::btPlay, vcl::btNext, vcl::btPrev}));
  ClickAt(7, 7);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(player.Mode(), vcl::mpPlaying);
}

TEST_F(MediaPlayerTest, OnClickRunsBeforeTheCommandAndCanCancelItOnPostClickAfter) {
  OpenWav();
  std::vector<std::string> order;
  bool allow = false;
  player.OnClick = [&](vcl::TMPBtnType button, bool& do_default) {
    EXPECT_EQ(button, vcl::btPlay);
    order.push_back(player.Mode() == vcl::mpStopped ? "click while stopped" : "click");
    do_default = allow;
  };
  player.OnPostClick = [&](vcl::TMPBtnType) {
    order.push_back(player.Mode() == vcl::mpPlaying ? "post while playing" : "post while stopped");
  };
  ClickAt(7, 7);
  allow = true;
  ClickAt(7, 7);
  EXPECT_EQ(order, (std::vector<std::string>{"click while stopped", "post while stopped",
                                             "click while stopped", "post while playing"}));
}

TEST_F(MediaPlayerTest, PlayNotifiesUnlessNotifyWasTurnedOffForIt) {
  OpenWav();
  Settle();
  notifications.clear();
  player.Play();
  Advance(1000);
  EXPECT_EQ(notifications, std::vector<vcl::TMPNotifyValues>{vcl::nvSuccessful});
  player.SetNotify(false);
  player.Play();  // at the end: starts again from the beginning
  Advance(300);
  EXPECT_EQ(player.Position(), 300);
  Advance(1000);
  EXPECT_EQ(notifications.size(), 1u);
  player.SetNotify(true);
  player.Play();
  Advance(200);
  player.Stop();  // ends the play before its end: its request is aborted
  Advance(0);
  ASSERT_GE(notifications.size(), 2u);
  EXPECT_EQ(notifications[1], vcl::nvAborted);
  EXPECT_EQ(player.Position(), 200);
}

TEST_F(MediaPlayerTest, PositionSeeksAndOpenFailuresRaise) {
  OpenWav();
  player.SetPosition(400);
  EXPECT_EQ(player.Position(), 400);
  EXPECT_EQ(player.Mode(), vcl::mpStopped);
  player.SetFileName("C:\\missing.wav");
  EXPECT_THROW(player.Open(), vcl::EMCIDeviceError);
  EXPECT_NE(player.Error(), 0);
  std::ofstream(folder + "/bad.wav") << "not a wave file at all, just words";
  player.SetFileName("bad.wav");  // against the current directory
  EXPECT_THROW(player.Open(), vcl::EMCIDeviceError);
  EXPECT_EQ(player.DeviceID(), 0);
}

TEST_F(MediaPlayerTest, ExceptionInOnClickGoesToTheErrorBoxAndSkipsTheRest) {
  vcl_test::MessageBoxRecorder recorder;
  OpenWav();
  int posts = 0;
  player.OnClick = [](vcl::TMPBtnType, bool&) { throw std::runtime_error("Cannot convert"); };
  player.OnPostClick = [&posts](vcl::TMPBtnType) { ++posts; };
  ClickAt(7, 7);
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text, "Cannot convert.");
  EXPECT_EQ(player.Mode(), vcl::mpStopped);
  EXPECT_EQ(posts, 0);
}

TEST_F(MediaPlayerTest, WithoutAutoEnableTheProgramsSetCountsAndDeviceErrorsAreShown) {
  vcl_test::MessageBoxRecorder recorder;
  player.SetAutoEnable(false);
  player.SetEnabledButtons({vcl::btPlay, vcl::btStep});
  OpenWav();
  EXPECT_EQ(player.EnabledButtons(), (TButtonSet{vcl::btPlay, vcl::btStep}));
  ClickAt(225 / 8 * 5 + 7, 7);  // Step on a wave device
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].flags, vcl::MB_OK | vcl::MB_ICONSTOP);
}

}  // namespace
