// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "tests/viewer/voice_fixture.h"

namespace viewer_test {
namespace {

using namespace std::chrono;
using Bytes = std::vector<uint8_t>;

class Playback : public VoiceFixture {
 protected:
  // Three listed recordings of channel 1, a second of audio each, in start order.
  viewer::TFrmVoice& OpenWithThreeRecordings() {
    for (const char* name : {"K5F90000.1", "K5F90100.1", "K5F90200.1"}) {
      WriteBytes(HostC() / "1" / name, RecorderFile(Second()));
    }
    viewer::TFrmVoice& w = Open();
    SetDates(w, 2020y / 5 / 15, 2020y / 5 / 15);
    w.ChBx1.SetChecked(true);
    w.BtnFormList.Click();
    return w;
  }
  static Bytes Second() {
    Bytes codes;
    for (int i = 0; i < 60; ++i) codes.insert(codes.end(), {viewer_test::RunOf(127), 0x80});
    codes.insert(codes.end(), {viewer_test::RunOf(120), 0x82});
    return codes;
  }
  Bytes TemporaryWav() { return ReadBytes(StartFolder() / "$$$.Wav"); }
  void Tick() { form_->Timer1Timer(); }
  // Lets the virtual clock pass and delivers the player's notifications.
  void Pass(int64_t ms) {
    clock_->AdvanceMs(ms);
    application_->ProcessMessages();
  }
};

TEST_F(Playback, StartConvertsTheFirstSelectedLineAndTheNextTickPlaysIt) {
  viewer::TFrmVoice& w = OpenWithThreeRecordings();
  w.LBListFiles.SetSelected(1, true);
  w.LBListFiles.SetSelected(2, true);
  w.BitBtnStart.Click();
  EXPECT_EQ(w.CurrentLine(), 1);
  EXPECT_EQ(w.StFileName.Caption(), w.LBListFiles.Items()[1].substr(0, 52));
  EXPECT_TRUE(w.PlaybackActive());
  EXPECT_TRUE(w.StartPending());
  EXPECT_EQ(w.RecordingHandle(), -1);
  EXPECT_EQ(w.WavHandle(), -1);
  Bytes samples(60 * 127, 0x80);
  samples.insert(samples.end(), 120, 0x82);
  EXPECT_EQ(TemporaryWav(), WavOf(samples));
  Tick();
  EXPECT_FALSE(w.StartPending());
  EXPECT_EQ(w.MediaPlayer1.Mode(), vcl::mpPlaying);
  Pass(500);
  Tick();
  EXPECT_NEAR(w.TrackBar1.Position(), 25, 1);
}

TEST_F(Playback, EndOfARecordingMovesOnAndAutoStartPlaysTheNext) {
  viewer::TFrmVoice& w = OpenWithThreeRecordings();
  w.ChBxAutoStart.SetChecked(true);
  w.LBListFiles.SetSelected(0, true);
  w.LBListFiles.SetSelected(2, true);
  w.BitBtnStart.Click();
  Tick();
  Pass(1100);
  EXPECT_EQ(w.CurrentLine(), 2);
  EXPECT_TRUE(w.StartPending());
  EXPECT_EQ(w.TrackBar1.Position(), 0);
  Tick();
  EXPECT_EQ(w.MediaPlayer1.Mode(), vcl::mpPlaying);
  Pass(1100);
  EXPECT_FALSE(w.PlaybackActive());
  EXPECT_EQ(w.MediaPlayer1.DeviceID(), 0);
  EXPECT_EQ(w.StFileName.Caption(), "");
}

TEST_F(Playback, WithoutAutoStartTheNextRecordingWaitsForPlay) {
  viewer::TFrmVoice& w = OpenWithThreeRecordings();
  w.LBListFiles.SetSelected(0, true);
  w.LBListFiles.SetSelected(1, true);
  w.BitBtnStart.Click();
  Tick();
  Pass(1100);
  EXPECT_EQ(w.CurrentLine(), 1);
  EXPECT_FALSE(w.PlaybackActive());
  EXPECT_EQ(w.MediaPlayer1.Mode(), vcl::mpStopped);
  Tick();
  EXPECT_EQ(w.MediaPlayer1.Mode(), vcl::mpStopped);
  w.MediaPlayer1.Click(vcl::btPlay);
  EXPECT_TRUE(w.PlaybackActive());
  EXPECT_EQ(w.MediaPlayer1.Mode(), vcl::mpPlaying);
}

TEST_F(Playback, ClickingTheListStopsPlaybackAndClosesThePlayer) {
  viewer::TFrmVoice& w = OpenWithThreeRecordings();
  w.LBListFiles.SetSelected(0, true);
  w.BitBtnStart.Click();
  Tick();
  w.LBListFilesClick();
  EXPECT_FALSE(w.PlaybackActive());
  EXPECT_EQ(w.MediaPlayer1.DeviceID(), 0);
}

TEST_F(Playback, SliderSeeksWhileStoppedAndRewindsAfterTheEnd) {
  viewer::TFrmVoice& w = OpenWithThreeRecordings();
  w.TrackBar1.SetPosition(10);
  EXPECT_EQ(w.MediaPlayer1.DeviceID(), 0) << "nothing open: nothing happens";
  w.TrackBar1.SetPosition(0);
  w.LBListFiles.SetSelected(0, true);
  w.BitBtnStart.Click();
  int64_t length = w.MediaPlayer1.Length();
  w.TrackBar1.SetPosition(25);
  EXPECT_EQ(w.MediaPlayer1.Position(), length * 25 / 50);
  w.TrackBar1.SetPosition(50);
  EXPECT_EQ(w.MediaPlayer1.Position(), length);
  w.TrackBar1.SetPosition(49);
  EXPECT_EQ(w.MediaPlayer1.Position(), 0);
  EXPECT_EQ(w.TrackBar1.Position(), 0);
}

TEST_F(Playback, UnplayableOrVanishedRecordingsPlayNothingAndSayNothing) {
  WriteBytes(HostC() / "1" / "K5F90000.1",
             Bytes(viewer::kUndecodableSignature.begin(), viewer::kUndecodableSignature.end()));
  WriteBytes(HostC() / "1" / "K5F90100.1", RecorderFile(Second()));
  viewer::TFrmVoice& w = Open();
  SetDates(w, 2020y / 5 / 15, 2020y / 5 / 15);
  w.ChBx1.SetChecked(true);
  w.BtnFormList.Click();
  w.LBListFiles.SetSelected(0, true);
  w.BitBtnStart.Click();
  EXPECT_FALSE(w.PlaybackActive());
  EXPECT_TRUE(TemporaryWav().empty());
  fs::remove(HostC() / "1" / "K5F90100.1");
  w.LBListFiles.SetSelected(0, false);
  w.LBListFiles.SetSelected(1, true);
  w.BitBtnStart.Click();
  EXPECT_FALSE(w.PlaybackActive());
  EXPECT_EQ(w.MediaPlayer1.DeviceID(), 0);
  EXPECT_GT(w.WavHandle(), 0) << "the conversion stopped with one handle open";
  Tick();
  EXPECT_TRUE(boxes_.empty());
  CloseWindow();
  EXPECT_FALSE(fs::exists(StartFolder() / "$$$.Wav"));
}

TEST_F(Playback, ClosingWhilePlayingDeletesTheTemporaryFile) {
  viewer::TFrmVoice& w = OpenWithThreeRecordings();
  w.LBListFiles.SetSelected(0, true);
  w.BitBtnStart.Click();
  Tick();
  ASSERT_TRUE(fs::exists(StartFolder() / "$$$.Wav"));
  CloseWindow();
  EXPECT_FALSE(fs::exists(StartFolder() / "$$$.Wav"));
  EXPECT_TRUE(fs::exists(StartFolder() / "BegDir.Ini"));
}

}  // namespace
}  // namespace viewer_test
