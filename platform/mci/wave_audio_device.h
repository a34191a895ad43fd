// SPDX-License-Identifier: MIT
// The wave-audio device of the media control interface: one WAV file at a time, played, paused,
// stopped and positioned in milliseconds, with the interface's completion notifications.
//
// Notification rules, as the interface has them. A command given with `notify` asks to be told
// when it completes. Only one request is outstanding at a time, and only a play stays outstanding
// past its own call (every other command completes at once):
//   - a play that reaches its end notifies kSuccessful;
//   - a command that ends or replaces the play (play, stop, seek, close, open) makes the play's
//     request kAborted, whether or not it asks for notification itself;
//   - pause and resume leave the play running, but when they ask for notification themselves
//     they take over the request and the play's becomes kSuperseded;
//   - a play whose sound output breaks down (its sound server went away) goes on silently on
//     the clock from what had been heard, and its request stays outstanding: the recording is
//     not over until its time has run. The breakdown goes to the error handler as kHardware;
//   - a command that returns an error changes nothing and notifies nothing.
// Notifications and errors are posted to the event loop of the device's thread and delivered from
// there, in the order they arose, never from inside the command that caused them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/mci/audio_output.h"
#include "platform/mci/clock.h"
#include "platform/mci/mci_error.h"
#include "platform/mci/wave_file.h"

class QObject;

namespace mci {

// The device states in the interface's order (its MCI_MODE_NOT_READY .. MCI_MODE_OPEN). This
// device is never recording, seeking (seeks are immediate) or open (a wave device has no door);
// it is not ready while no file is open.
enum class Mode { kNotReady, kStopped, kPlaying, kRecording, kSeeking, kPaused, kOpen };

enum class NotifyResult { kSuccessful, kSuperseded, kAborted, kFailure };

struct DeviceCapabilities {
  bool can_play = true;
  bool can_record = false;
  bool can_eject = false;
  bool can_step = false;
  bool has_audio = true;
  bool uses_files = true;
};

class WaveAudioDevice {
 public:
  using NotifyHandler = std::function<void(NotifyResult)>;
  // An error of the device that no command returned: its sound output broke down.
  using ErrorHandler = std::function<void(Error)>;

  // Plays in real time through the host's sound output (silently when there is none), which it
  // looks for at the first play.
  WaveAudioDevice();
  // A test seam: `clock` keeps time (shared, so a test can step it) and `output` sounds the
  // samples; a null output plays silently.
  WaveAudioDevice(std::shared_ptr<Clock> clock, std::unique_ptr<AudioOutput> output);
  ~WaveAudioDevice();
  WaveAudioDevice(const WaveAudioDevice&) = delete;
  WaveAudioDevice& operator=(const WaveAudioDevice&) = delete;

  void SetNotifyHandler(NotifyHandler handler) { on_notify_ = std::move(handler); }
  void SetErrorHandler(ErrorHandler handler) { on_error_ = std::move(handler); }

  // Opens a WAV file by host path, stopped at position 0. A file already open is closed first.
  Error Open(const std::string& host_path, bool notify = false);
  Error Close(bool notify = false);
  // Plays from `from_ms` (default: the current position) to `to_ms` (default: the end). A play
  // that starts at its end completes at once. Play while paused resumes.
  Error Play(bool notify, std::optional<int64_t> from_ms = {}, std::optional<int64_t> to_ms = {});
  Error Pause(bool notify = false);   // only while playing; otherwise nothing happens
  Error Resume(bool notify = false);  // only while paused; otherwise nothing happens
  Error Stop(bool notify = false);    // keeps the position
  Error Seek(int64_t position_ms, bool notify = false);  // stops; 0 .. length
  Error SeekToStart(bool notify = false) { return Seek(0, notify); }
  Error SeekToEnd(bool notify = false) { return Seek(LengthMs(), notify); }
  Error Record(bool notify = false);            // kUnsupportedFunction
  Error Step(int frames, bool notify = false);  // kUnsupportedFunction
  Error Eject(bool notify = false);             // kUnsupportedFunction

  bool IsOpen() const { return file_.has_value(); }
  Mode GetMode() const;
  int64_t PositionMs() const;
  int64_t LengthMs() const;
  DeviceCapabilities Capabilities() const { return {}; }
  // The open file's format (zeroes while nothing is open).
  WaveFormat Format() const;

 private:
  enum class Run { kStopped, kPlaying, kPaused };

  bool EndReached() const;
  int64_t CurrentMs() const;
  void Settle();
  void Begin(int64_t from_ms, bool resume_output);
  void Halt(Run next);
  void OnOutputFailed(uint64_t run);
  void OnOutputDrained(uint64_t run);
  void WakeForEnd(int64_t due_ns);
  void SettleRequestForPlay(int64_t to_ms, bool notify);
  void AbortPlayRequest();
  void CompleteAtOnce(bool notify);
  void Post(NotifyResult result);
  void PostError(Error error);

  std::shared_ptr<Clock> clock_;
  std::unique_ptr<AudioOutput> output_;
  bool find_host_output_ = false;
  bool output_sounding_ = false;
  uint64_t run_count_ = 0;  // tells the events of an output's earlier start from the current one
  std::unique_ptr<QObject> mailbox_;
  NotifyHandler on_notify_;
  ErrorHandler on_error_;

  std::optional<WaveFile> file_;
  Run run_ = Run::kStopped;
  int64_t position_ms_ = 0;    // while stopped or paused
  int64_t run_from_ms_ = 0;    // while playing: where the run started ...
  int64_t run_start_ns_ = 0;   // ... and when
  int64_t heard_base_ns_ = 0;  // what the output had sounded by then
  bool drained_ = false;       // the output has sounded the run's last frame
  int64_t run_to_ms_ = 0;      // where the play ends, also while paused
  bool play_request_ = false;  // a play's notification is outstanding
  std::optional<Clock::WakeId> end_wake_;
};

}  // namespace mci
