// SPDX-License-Identifier: MIT
#include "platform/mci/wave_audio_device.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <vector>

#include "tests/platform/mci/mci_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_builder.h"

namespace {

using mci::Error;
using mci::Mode;
using mci::NotifyResult;
using Notes = std::vector<NotifyResult>;

// Stands in for the sound card: records what it is told, reports as heard whatever the test
// says, drains or breaks down on request, and refuses to start while its server is away.
struct FakeOutput final : mci::AudioOutput {
  struct Log {
    std::vector<std::string> calls;
    Events events;
    int64_t heard_ns = 0;
    bool refuse = false;
  };
  explicit FakeOutput(Log& log) : log(log) {}
  bool Start(const mci::WaveFile& file, int64_t first, int64_t end, Events events) override {
    log.calls.push_back("start " + std::to_string(first) + ".." + std::to_string(end));
    log.events = std::move(events);
    log.heard_ns = 0;
    return !log.refuse;
  }
  int64_t HeardNs() const override { return log.heard_ns; }
  void Pause() override { log.calls.push_back("pause"); }
  void Resume() override { log.calls.push_back("resume"); }
  void Stop() override { log.calls.push_back("stop"); }
  Log& log;
};

// A 10-second file at 1000 frames a second, so a frame is a millisecond.
class DeviceTest : public ::testing::Test {
 protected:
  explicit DeviceTest(bool with_output = false)
      : clock_(std::make_shared<mci::VirtualClock>()),
        device_(clock_, with_output ? std::make_unique<FakeOutput>(output_) : nullptr) {
    mci_test::EnsureEventLoop();
    path_ = folder_ / "ten.wav";
    test_support::WriteBytes(path_, test_support::BuildWav({.rate_hz = 1000, .frames = 10000}));
    device_.SetNotifyHandler([this](NotifyResult r) { notes_.push_back(r); });
    device_.SetErrorHandler([this](Error e) { errors_.push_back(e); });
    EXPECT_EQ(device_.Open(path_), Error::kNone);
  }
  Notes Drain() {
    QCoreApplication::processEvents();
    Notes seen = notes_;
    notes_.clear();
    return seen;
  }
  void Advance(int64_t ms) { clock_->AdvanceMs(ms); }

  test_support::TempFolder folder_;
  std::string path_;
  FakeOutput::Log output_;
  std::shared_ptr<mci::VirtualClock> clock_;
  mci::WaveAudioDevice device_;
  Notes notes_;
  std::vector<Error> errors_;  // as delivered by Drain
};

TEST_F(DeviceTest, ModesFollowTheCommands) {
  EXPECT_EQ(device_.GetMode(), Mode::kStopped);
  ASSERT_EQ(device_.Play(false), Error::kNone);
  EXPECT_EQ(device_.GetMode(), Mode::kPlaying);
  ASSERT_EQ(device_.Pause(), Error::kNone);
  EXPECT_EQ(device_.GetMode(), Mode::kPaused);
  ASSERT_EQ(device_.Resume(), Error::kNone);
  EXPECT_EQ(device_.GetMode(), Mode::kPlaying);
  ASSERT_EQ(device_.Stop(), Error::kNone);
  EXPECT_EQ(device_.GetMode(), Mode::kStopped);
  ASSERT_EQ(device_.Close(), Error::kNone);
  EXPECT_EQ(device_.GetMode(), Mode::kNotReady);
  EXPECT_EQ(device_.PositionMs(), 0);
  EXPECT_EQ(device_.LengthMs(), 0);
}

TEST_F(DeviceTest, CommandsWithNothingOpenFailAndNotifyNothing) {
  ASSERT_EQ(device_.Close(), Error::kNone);
  EXPECT_EQ(device_.Close(true), Error::kInvalidDeviceId);
  EXPECT_EQ(device_.Play(true), Error::kInvalidDeviceId);
  EXPECT_EQ(device_.Pause(true), Error::kInvalidDeviceId);
  EXPECT_EQ(device_.Resume(true), Error::kInvalidDeviceId);
  EXPECT_EQ(device_.Stop(true), Error::kInvalidDeviceId);
  EXPECT_EQ(device_.Seek(0, true), Error::kInvalidDeviceId);
  EXPECT_EQ(device_.Record(true), Error::kInvalidDeviceId);
  EXPECT_EQ(Drain(), Notes{});
}

TEST_F(DeviceTest, PositionMovesOnlyWhilePlaying) {
  ASSERT_EQ(device_.Play(false), Error::kNone);
  Advance(250);
  EXPECT_EQ(device_.PositionMs(), 250);
  device_.Pause();
  Advance(1000);
  EXPECT_EQ(device_.PositionMs(), 250);
  device_.Resume();
  Advance(100);
  EXPECT_EQ(device_.PositionMs(), 350);
  device_.Stop();
  Advance(1000);
  EXPECT_EQ(device_.PositionMs(), 350);
  device_.Play(false);
  Advance(50);
  EXPECT_EQ(device_.PositionMs(), 400);
  EXPECT_EQ(device_.GetMode(), Mode::kPlaying);
}

TEST_F(DeviceTest, SeekStopsAndPositionsWithinTheLength) {
  ASSERT_EQ(device_.Play(false), Error::kNone);
  Advance(100);
  ASSERT_EQ(device_.Seek(7000), Error::kNone);
  EXPECT_EQ(device_.GetMode(), Mode::kStopped);
  Advance(100);
  EXPECT_EQ(device_.PositionMs(), 7000);
  EXPECT_EQ(device_.SeekToEnd(), Error::kNone);
  EXPECT_EQ(device_.PositionMs(), 10000);
  EXPECT_EQ(device_.SeekToStart(), Error::kNone);
  EXPECT_EQ(device_.PositionMs(), 0);
  EXPECT_EQ(device_.Seek(10001), Error::kOutOfRange);
  EXPECT_EQ(device_.Seek(-1), Error::kOutOfRange);
  EXPECT_EQ(device_.PositionMs(), 0);
  device_.Pause();
  EXPECT_EQ(device_.GetMode(), Mode::kStopped) << "pausing a stopped device does nothing";
}

TEST_F(DeviceTest, PlayRangeStopsAtItsEndAndRejectsRangesOutsideTheFile) {
  EXPECT_EQ(device_.Play(false, 9000, 10001), Error::kOutOfRange);
  EXPECT_EQ(device_.Play(false, 5000, 4000), Error::kOutOfRange);
  EXPECT_EQ(device_.Play(false, -1), Error::kOutOfRange);
  EXPECT_EQ(device_.GetMode(), Mode::kStopped);
  ASSERT_EQ(device_.Play(true, 2000, 2500), Error::kNone);
  Advance(499);
  EXPECT_EQ(device_.GetMode(), Mode::kPlaying);
  EXPECT_EQ(Drain(), Notes{});
  Advance(1);
  EXPECT_EQ(device_.GetMode(), Mode::kStopped);
  EXPECT_EQ(device_.PositionMs(), 2500);
  EXPECT_EQ(Drain(), Notes{NotifyResult::kSuccessful});
}

TEST_F(DeviceTest, ReachingTheEndStopsThereAndNotifiesSuccessful) {
  ASSERT_EQ(device_.Play(true), Error::kNone);
  Advance(9999);
  EXPECT_EQ(Drain(), Notes{});
  Advance(5000);
  EXPECT_EQ(device_.GetMode(), Mode::kStopped);
  EXPECT_EQ(device_.PositionMs(), device_.LengthMs());
  EXPECT_EQ(Drain(), Notes{NotifyResult::kSuccessful});
  EXPECT_EQ(Drain(), Notes{}) << "one notification per request";
}

TEST_F(DeviceTest, PlayAtTheEndCompletesAtOnce) {
  ASSERT_EQ(device_.SeekToEnd(), Error::kNone);
  ASSERT_EQ(device_.Play(true), Error::kNone);
  EXPECT_EQ(device_.GetMode(), Mode::kStopped);
  EXPECT_EQ(Drain(), Notes{NotifyResult::kSuccessful});
}

TEST_F(DeviceTest, NotificationIsDeliveredFromTheEventLoopNotFromTheCommand) {
  ASSERT_EQ(device_.Seek(100, true), Error::kNone);
  EXPECT_TRUE(notes_.empty());
  EXPECT_EQ(Drain(), Notes{NotifyResult::kSuccessful});
}

TEST_F(DeviceTest, PlayWithoutNotifyReachesTheEndSilently) {
  ASSERT_EQ(device_.Play(false), Error::kNone);
  Advance(20000);
  EXPECT_EQ(device_.GetMode(), Mode::kStopped);
  EXPECT_EQ(Drain(), Notes{});
}

// Each row: what is done to a play that asked for notification half-way through, and the
// notifications that follow, up to well past the end.
struct RuleRow {
  const char* rule;
  std::function<void(mci::WaveAudioDevice&)> command;
  Notes expected;
};

class NotifyRuleTest : public DeviceTest, public ::testing::WithParamInterface<RuleRow> {};

TEST_P(NotifyRuleTest, PendingPlayRequestEndsAsTheInterfaceSays) {
  ASSERT_EQ(device_.Play(true), Error::kNone);
  Advance(5000);
  GetParam().command(device_);
  Advance(20000);
  EXPECT_EQ(Drain(), GetParam().expected);
}

const RuleRow kRules[] = {
    {"StopAborts", [](auto& d) { d.Stop(); }, {NotifyResult::kAborted}},
    {"StopWithNotifyAbortsThenSucceeds",
     [](auto& d) { d.Stop(true); },
     {NotifyResult::kAborted, NotifyResult::kSuccessful}},
    {"CloseAborts", [](auto& d) { d.Close(); }, {NotifyResult::kAborted}},
    {"SeekAborts", [](auto& d) { d.Seek(0); }, {NotifyResult::kAborted}},
    {"PauseKeepsTheRequestPending", [](auto& d) { d.Pause(); }, {}},
    {"PauseAndResumeLeadToTheEnd",
     [](auto& d) {
       d.Pause();
       d.Resume();
     },
     {NotifyResult::kSuccessful}},
    {"PauseWithNotifySupersedes",
     [](auto& d) {
       d.Pause(true);
       d.Resume();
     },
     {NotifyResult::kSuperseded, NotifyResult::kSuccessful}},
    {"PlayToTheSameEndKeepsTheRequest",
     [](auto& d) { d.Play(false, 1000); },
     {NotifyResult::kSuccessful}},
    {"PlayToTheSameEndWithNotifySupersedes",
     [](auto& d) { d.Play(true); },
     {NotifyResult::kSuperseded, NotifyResult::kSuccessful}},
    {"PlayToAnotherEndAborts",
     [](auto& d) { d.Play(true, 6000, 7000); },
     {NotifyResult::kAborted, NotifyResult::kSuccessful}},
    {"PlayWhilePausedResumes",
     [](auto& d) {
       d.Pause();
       d.Play(false);
     },
     {NotifyResult::kSuccessful}},
    {"CommandThatFailsChangesNothing",
     [](auto& d) { d.Seek(-5, true); },
     {NotifyResult::kSuccessful}},
};
INSTANTIATE_TEST_SUITE_P(Rules, NotifyRuleTest, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.rule); });

TEST_F(DeviceTest, OpeningAnotherFileAbortsThePendingPlay) {
  std::string other = folder_ / "other.wav";
  test_support::WriteBytes(other, test_support::BuildWav({.rate_hz = 1000, .frames = 500}));
  ASSERT_EQ(device_.Play(true), Error::kNone);
  ASSERT_EQ(device_.Open(other, true), Error::kNone);
  EXPECT_EQ(device_.GetMode(), Mode::kStopped);
  EXPECT_EQ(device_.LengthMs(), 500);
  Advance(20000);
  EXPECT_EQ(Drain(), (Notes{NotifyResult::kAborted, NotifyResult::kSuccessful}));
}

TEST_F(DeviceTest, EndSeenByACommandBeforeItsWakeUpIsReportedFirst) {
  // A real clock's timer can be late; the command after the end must still see it ended.
  ASSERT_EQ(device_.Play(true, 9900), Error::kNone);
  Advance(100);
  EXPECT_EQ(device_.GetMode(), Mode::kStopped);
  ASSERT_EQ(device_.SeekToStart(true), Error::kNone);
  EXPECT_EQ(Drain(), (Notes{NotifyResult::kSuccessful, NotifyResult::kSuccessful}));
}

TEST_F(DeviceTest, LengthZeroFileOpensAndPlayCompletesAtOnce) {
  std::string empty = folder_ / "empty.wav";
  test_support::WriteBytes(empty, test_support::BuildWav({.rate_hz = 7860, .frames = 0}));
  ASSERT_EQ(device_.Open(empty), Error::kNone);
  EXPECT_EQ(device_.LengthMs(), 0);
  ASSERT_EQ(device_.Play(true), Error::kNone);
  EXPECT_EQ(device_.GetMode(), Mode::kStopped);
  EXPECT_EQ(Drain(), Notes{NotifyResult::kSuccessful});
}

TEST_F(DeviceTest, DestroyedDeviceDeliversNothingLeftInTheQueue) {
  int delivered = 0;
  {
    mci::WaveAudioDevice device(clock_, nullptr);
    device.SetNotifyHandler([&](NotifyResult) { ++delivered; });
    ASSERT_EQ(device.Open(path_, true), Error::kNone);
    ASSERT_EQ(device.Play(true), Error::kNone);
  }
  Advance(20000);
  QCoreApplication::processEvents();
  EXPECT_EQ(delivered, 0);
}

TEST_F(DeviceTest, WaveDeviceCannotRecordStepOrEject) {
  EXPECT_EQ(device_.Record(true), Error::kUnsupportedFunction);
  EXPECT_EQ(device_.Step(1, true), Error::kUnsupportedFunction);
  EXPECT_EQ(device_.Eject(true), Error::kUnsupportedFunction);
  EXPECT_FALSE(device_.Capabilities().can_record);
  EXPECT_EQ(Drain(), Notes{});
}

class DeviceOutputTest : public DeviceTest {
 protected:
  DeviceOutputTest() : DeviceTest(true) {}
};

TEST_F(DeviceOutputTest, OutputIsToldWhichFramesToSoundAndWhenToHold) {
  ASSERT_EQ(device_.Seek(2500), Error::kNone);
  device_.Play(false);
  Advance(100);
  device_.Pause();
  device_.Resume();
  device_.Play(false, 0, 1000);
  device_.Close();
  EXPECT_EQ(output_.calls, (std::vector<std::string>{"start 2500..10000", "pause", "resume", "stop",
                                                     "start 0..1000", "stop"}));
}

TEST_F(DeviceOutputTest, PositionAndEndFollowWhatTheOutputHasSounded) {
  ASSERT_EQ(device_.Play(true, 9000), Error::kNone);
  Advance(150);
  output_.heard_ns = 100'000'000;
  EXPECT_EQ(device_.PositionMs(), 9100);
  Advance(1000);
  output_.heard_ns = 950'000'000;
  EXPECT_EQ(device_.PositionMs(), 9950) << "the sound server lags: the play goes on";
  EXPECT_EQ(device_.GetMode(), Mode::kPlaying);
  EXPECT_EQ(Drain(), Notes{});
  output_.heard_ns = 1'000'000'000;
  Advance(10);
  EXPECT_EQ(device_.GetMode(), Mode::kStopped);
  EXPECT_EQ(device_.PositionMs(), 10000);
  EXPECT_EQ(Drain(), Notes{NotifyResult::kSuccessful});
}

TEST_F(DeviceOutputTest, PauseAndResumeCountOnlyWhatIsHeardAfterTheResume) {
  ASSERT_EQ(device_.Play(false), Error::kNone);
  output_.heard_ns = 400'000'000;
  device_.Pause();
  EXPECT_EQ(device_.PositionMs(), 400);
  device_.Resume();
  output_.heard_ns = 500'000'000;
  EXPECT_EQ(device_.PositionMs(), 500);
}

TEST_F(DeviceOutputTest, OutputThatHasDrainedEndsThePlay) {
  ASSERT_EQ(device_.Play(true, 9000), Error::kNone);
  Advance(1200);
  output_.heard_ns = 999'000'000;
  output_.events.drained();
  EXPECT_EQ(device_.GetMode(), Mode::kStopped);
  EXPECT_EQ(Drain(), Notes{NotifyResult::kSuccessful});
}

TEST_F(DeviceOutputTest, OutputThatStallsIsTakenAsEndedSecondsAfterTheClock) {
  ASSERT_EQ(device_.Play(true, 9000), Error::kNone);
  Advance(3999);
  EXPECT_EQ(device_.GetMode(), Mode::kPlaying);
  Advance(20);
  EXPECT_EQ(device_.GetMode(), Mode::kStopped);
  EXPECT_EQ(Drain(), Notes{NotifyResult::kSuccessful});
}

TEST_F(DeviceOutputTest, OutputBreakingDownLeavesThePlayToTheClockFromWhatWasHeard) {
  ASSERT_EQ(device_.Play(true), Error::kNone);
  Advance(300);
  output_.heard_ns = 250'000'000;  // the server lags the clock
  output_.events.failed();
  EXPECT_EQ(device_.GetMode(), Mode::kPlaying);
  EXPECT_EQ(device_.PositionMs(), 250);
  EXPECT_EQ(output_.calls, (std::vector<std::string>{"start 0..10000", "stop"}));
  output_.heard_ns = 0;  // what a broken output reads counts for nothing now
  Advance(1000);
  EXPECT_EQ(device_.PositionMs(), 1250);
  EXPECT_EQ(Drain(), Notes{}) << "the recording is not over";
  EXPECT_EQ(errors_, std::vector<Error>{Error::kHardware});
  Advance(8749);
  EXPECT_EQ(device_.GetMode(), Mode::kPlaying);
  Advance(1);
  EXPECT_EQ(device_.GetMode(), Mode::kStopped);
  EXPECT_EQ(device_.PositionMs(), 10000);
  EXPECT_EQ(Drain(), Notes{NotifyResult::kSuccessful});
  EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(DeviceOutputTest, OutputBreakingDownWhilePausedLeavesTheResumeToAFreshStart) {
  ASSERT_EQ(device_.Play(true), Error::kNone);
  output_.heard_ns = 400'000'000;
  ASSERT_EQ(device_.Pause(), Error::kNone);
  output_.events.failed();
  EXPECT_EQ(device_.GetMode(), Mode::kPaused);
  EXPECT_EQ(device_.PositionMs(), 400);
  EXPECT_EQ(Drain(), Notes{});
  EXPECT_EQ(errors_, std::vector<Error>{Error::kHardware});
  output_.refuse = true;  // the server is still away
  ASSERT_EQ(device_.Resume(), Error::kNone);
  EXPECT_EQ(output_.calls,
            (std::vector<std::string>{"start 0..10000", "pause", "stop", "start 400..10000"}));
  Advance(9599);
  EXPECT_EQ(device_.PositionMs(), 9999);
  Advance(1);
  EXPECT_EQ(device_.GetMode(), Mode::kStopped);
  EXPECT_EQ(Drain(), Notes{NotifyResult::kSuccessful});
}

// A sink that cannot reach its server may still say so after the refusal; the play is the
// clock's from the start, as on a machine without a sound device.
TEST_F(DeviceOutputTest, OutputThatRefusedTheStartCannotEndThePlay) {
  output_.refuse = true;
  ASSERT_EQ(device_.Play(true), Error::kNone);
  output_.events.failed();
  Advance(5000);
  EXPECT_EQ(device_.GetMode(), Mode::kPlaying);
  EXPECT_EQ(device_.PositionMs(), 5000);
  EXPECT_EQ(Drain(), Notes{});
  EXPECT_EQ(errors_, std::vector<Error>{});
  Advance(5000);
  EXPECT_EQ(Drain(), Notes{NotifyResult::kSuccessful});
}

TEST_F(DeviceOutputTest, EventsOfAnEarlierStartAreIgnored) {
  ASSERT_EQ(device_.Play(false), Error::kNone);
  std::function<void()> first_fail = output_.events.failed;
  std::function<void()> first_drained = output_.events.drained;
  device_.Play(true, 0);
  first_fail();
  first_drained();
  EXPECT_EQ(device_.GetMode(), Mode::kPlaying);
}

}  // namespace

TEST(RealTimeDeviceTest, PlayEndsOnTheHostClockThroughTheEventLoop) {
  mci_test::EnsureEventLoop();
  test_support::TempFolder folder;
  std::string path = folder / "short.wav";
  test_support::WriteBytes(path, test_support::BuildWav({.rate_hz = 8000, .frames = 800}));
  mci::WaveAudioDevice device(std::make_shared<mci::RealTimeClock>(), nullptr);
  QEventLoop loop;
  Notes notes;
  device.SetNotifyHandler([&](NotifyResult r) {
    notes.push_back(r);
    loop.quit();
  });
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  QElapsedTimer elapsed;
  elapsed.start();
  ASSERT_EQ(device.Open(path), Error::kNone);
  ASSERT_EQ(device.Play(true), Error::kNone);
  loop.exec();
  EXPECT_EQ(notes, Notes{NotifyResult::kSuccessful});
  EXPECT_GE(elapsed.elapsed(), 100);
  EXPECT_EQ(device.PositionMs(), 100);
}
