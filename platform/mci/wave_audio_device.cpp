// SPDX-License-Identifier: MIT
#include "platform/mci/wave_audio_device.h"

#include <QObject>
#include <algorithm>

namespace mci {
namespace {

constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kEndRecheckNs = 10 * kNsPerMs;
constexpr int64_t kStalledOutputGraceNs = 3'000 * kNsPerMs;

}  // namespace

WaveAudioDevice::WaveAudioDevice() : WaveAudioDevice(std::make_shared<RealTimeClock>(), nullptr) {
  find_host_output_ = true;
}

WaveAudioDevice::WaveAudioDevice(std::shared_ptr<Clock> clock, std::unique_ptr<AudioOutput> output)
    : clock_(std::move(clock)), output_(std::move(output)), mailbox_(std::make_unique<QObject>()) {}

WaveAudioDevice::~WaveAudioDevice() {
  if (end_wake_) clock_->CancelWake(*end_wake_);
  if (output_sounding_) output_->Stop();
}

bool WaveAudioDevice::EndReached() const {
  if (run_ != Run::kPlaying) return false;
  const int64_t run_ns = (run_to_ms_ - run_from_ms_) * kNsPerMs;
  const int64_t clock_ns = clock_->NowNs() - run_start_ns_;
  if (!output_sounding_) return clock_ns >= run_ns;
  // A sound server that stops taking samples must not hold the play for ever.
  return drained_ || output_->HeardNs() - heard_base_ns_ >= run_ns ||
         clock_ns >= run_ns + kStalledOutputGraceNs;
}

int64_t WaveAudioDevice::CurrentMs() const {
  if (run_ != Run::kPlaying) return position_ms_;
  if (EndReached()) return run_to_ms_;
  int64_t run_ns =
      output_sounding_ ? output_->HeardNs() - heard_base_ns_ : clock_->NowNs() - run_start_ns_;
  return std::min(run_to_ms_, run_from_ms_ + std::max<int64_t>(0, run_ns) / kNsPerMs);
}

// The end of a play is taken when it is first seen, by a wake-up or by the next command,
// whichever comes first, so the order of notifications never depends on timer latency.
void WaveAudioDevice::Settle() {
  if (!EndReached()) return;
  if (end_wake_) clock_->CancelWake(*end_wake_);
  end_wake_.reset();
  run_ = Run::kStopped;
  position_ms_ = run_to_ms_;
  if (play_request_) {
    play_request_ = false;
    Post(NotifyResult::kSuccessful);
  }
}

void WaveAudioDevice::Begin(int64_t from_ms, bool resume_output) {
  run_ = Run::kPlaying;
  run_from_ms_ = from_ms;
  run_start_ns_ = clock_->NowNs();
  if (find_host_output_) {
    output_ = MakeHostAudioOutput();
    find_host_output_ = false;
  }
  if (resume_output && output_sounding_) {
    output_->Resume();
  } else if (output_) {
    uint64_t run = ++run_count_;
    drained_ = false;
    output_sounding_ = output_->Start(
        *file_, file_->FrameAtMs(from_ms), file_->FrameAtMs(run_to_ms_),
        {[this, run] { OnOutputDrained(run); }, [this, run] { OnOutputFailed(run); }});
  }
  heard_base_ns_ = output_sounding_ ? output_->HeardNs() : 0;
  WakeForEnd(run_start_ns_ + (run_to_ms_ - from_ms) * kNsPerMs);
}

// With an output sounding, the clock only tells when the end is due at the earliest; the output
// may lag behind it, so the device looks again until the output has caught up.
void WaveAudioDevice::WakeForEnd(int64_t due_ns) {
  if (end_wake_) clock_->CancelWake(*end_wake_);
  end_wake_ = clock_->WakeAt(due_ns, [this] {
    end_wake_.reset();
    Settle();
    if (run_ == Run::kPlaying) WakeForEnd(clock_->NowNs() + kEndRecheckNs);
  });
}

void WaveAudioDevice::OnOutputDrained(uint64_t run) {
  if (run != run_count_ || run_ != Run::kPlaying) return;
  drained_ = true;
  Settle();
}

void WaveAudioDevice::Halt(Run next) {
  position_ms_ = CurrentMs();
  if (end_wake_) clock_->CancelWake(*end_wake_);
  end_wake_.reset();
  if (output_sounding_) {
    if (next == Run::kPaused) {
      output_->Pause();
    } else {
      output_->Stop();
      output_sounding_ = false;
    }
  }
  run_ = next;
}

// A sound server that goes away takes nothing of the recording with it: the play goes on in
// silence on the clock from what had been heard, as it would have without an output from the
// start, its request stays outstanding, and the breakdown is reported as the device's error.
void WaveAudioDevice::OnOutputFailed(uint64_t run) {
  if (run != run_count_ || !output_sounding_) return;
  Settle();
  const int64_t heard_ms = CurrentMs();
  output_->Stop();
  output_sounding_ = false;
  if (run_ == Run::kPlaying) {
    run_from_ms_ = heard_ms;
    run_start_ns_ = clock_->NowNs();
    WakeForEnd(run_start_ns_ + (run_to_ms_ - heard_ms) * kNsPerMs);
  }
  PostError(Error::kHardware);
}

// A new play keeps the outstanding request of the one before when it runs to the same end (it
// can still be met) and aborts it when it runs elsewhere.
void WaveAudioDevice::SettleRequestForPlay(int64_t to_ms, bool notify) {
  if (!play_request_) return;
  if (to_ms != run_to_ms_) {
    AbortPlayRequest();
  } else if (notify) {
    play_request_ = false;
    Post(NotifyResult::kSuperseded);
  }
}

void WaveAudioDevice::AbortPlayRequest() {
  if (!play_request_) return;
  play_request_ = false;
  Post(NotifyResult::kAborted);
}

void WaveAudioDevice::CompleteAtOnce(bool notify) {
  if (!notify) return;
  if (play_request_) {
    play_request_ = false;
    Post(NotifyResult::kSuperseded);
  }
  Post(NotifyResult::kSuccessful);
}

void WaveAudioDevice::Post(NotifyResult result) {
  QMetaObject::invokeMethod(
      mailbox_.get(),
      [this, result] {
        if (on_notify_) on_notify_(result);
      },
      Qt::QueuedConnection);
}

// The handler is copied first: a player shows the error in a modal box, inside which anything,
// a new handler included, may happen.
void WaveAudioDevice::PostError(Error error) {
  QMetaObject::invokeMethod(
      mailbox_.get(),
      [this, error] {
        if (!on_error_) return;
        const ErrorHandler handler = on_error_;
        handler(error);
      },
      Qt::QueuedConnection);
}

Error WaveAudioDevice::Open(const std::string& host_path, bool notify) {
  Settle();
  Error error = Error::kNone;
  std::optional<WaveFile> file = ReadWaveFile(host_path, error);
  if (!file) return error;
  if (file_) Close(false);
  file_ = std::move(file);
  run_ = Run::kStopped;
  position_ms_ = 0;
  run_to_ms_ = 0;
  CompleteAtOnce(notify);
  return Error::kNone;
}

Error WaveAudioDevice::Close(bool notify) {
  Settle();
  if (!file_) return Error::kInvalidDeviceId;
  Halt(Run::kStopped);
  AbortPlayRequest();
  file_.reset();
  position_ms_ = 0;
  CompleteAtOnce(notify);
  return Error::kNone;
}

Error WaveAudioDevice::Play(bool notify, std::optional<int64_t> from_ms,
                            std::optional<int64_t> to_ms) {
  Settle();
  if (!file_) return Error::kInvalidDeviceId;
  const int64_t length_ms = file_->LengthMs();
  const int64_t from = from_ms.value_or(CurrentMs());
  const int64_t to = to_ms.value_or(length_ms);
  if (from < 0 || to > length_ms || from > to) return Error::kOutOfRange;
  SettleRequestForPlay(to, notify);
  const bool resume = run_ == Run::kPaused && from == position_ms_ && to == run_to_ms_;
  if (run_ != Run::kStopped && !resume) Halt(Run::kStopped);
  run_to_ms_ = to;
  if (notify) play_request_ = true;
  if (from == to) {
    if (run_ == Run::kPaused) Halt(Run::kStopped);
    position_ms_ = to;
    if (play_request_) {
      play_request_ = false;
      Post(NotifyResult::kSuccessful);
    }
    return Error::kNone;
  }
  Begin(from, resume);
  return Error::kNone;
}

Error WaveAudioDevice::Pause(bool notify) {
  Settle();
  if (!file_) return Error::kInvalidDeviceId;
  if (run_ == Run::kPlaying) Halt(Run::kPaused);
  CompleteAtOnce(notify);
  return Error::kNone;
}

Error WaveAudioDevice::Resume(bool notify) {
  Settle();
  if (!file_) return Error::kInvalidDeviceId;
  if (run_ == Run::kPaused) Begin(position_ms_, true);
  CompleteAtOnce(notify);
  return Error::kNone;
}

Error WaveAudioDevice::Stop(bool notify) {
  Settle();
  if (!file_) return Error::kInvalidDeviceId;
  Halt(Run::kStopped);
  AbortPlayRequest();
  CompleteAtOnce(notify);
  return Error::kNone;
}

Error WaveAudioDevice::Seek(int64_t position_ms, bool notify) {
  Settle();
  if (!file_) return Error::kInvalidDeviceId;
  if (position_ms < 0 || position_ms > file_->LengthMs()) return Error::kOutOfRange;
  Halt(Run::kStopped);
  position_ms_ = position_ms;
  AbortPlayRequest();
  CompleteAtOnce(notify);
  return Error::kNone;
}

Error WaveAudioDevice::Record(bool notify) {
  return file_ ? Error::kUnsupportedFunction : Error::kInvalidDeviceId;
}

Error WaveAudioDevice::Step(int frames, bool notify) {
  return file_ ? Error::kUnsupportedFunction : Error::kInvalidDeviceId;
}

Error WaveAudioDevice::Eject(bool notify) {
  return file_ ? Error::kUnsupportedFunction : Error::kInvalidDeviceId;
}

Mode WaveAudioDevice::GetMode() const {
  if (!file_) return Mode::kNotReady;
  if (run_ == Run::kPaused) return Mode::kPaused;
  return run_ == Run::kPlaying && !EndReached() ? Mode::kPlaying : Mode::kStopped;
}

int64_t WaveAudioDevice::PositionMs() const { return file_ ? CurrentMs() : 0; }

int64_t WaveAudioDevice::LengthMs() const { return file_ ? file_->LengthMs() : 0; }

WaveFormat WaveAudioDevice::Format() const { return file_ ? file_->format : WaveFormat{}; }

}  // namespace mci
