// SPDX-License-Identifier: MIT
// The media player: a bar of buttons (Play, Pause, Stop, Next, Prev, Step, Back, Record,
// Eject, in that order, each shown or not) over a wave-audio device of the media control
// interface. Position and Length are in milliseconds.
//
// Commands (Open, Close, Play, Pause, Stop, Next, Previous, Step, Back, StartRecording, Eject,
// setting Position) raise EMCIDeviceError with the interface's message when the device refuses
// them. Each asks the device to notify its completion, unless Notify was set to false since the
// previous command: Notify's value counts for the next command only. OnNotify then comes from the
// event loop with NotifyValue telling how the command ended (a play: successful at its end,
// aborted by a stop or seek, superseded by a later command that asked for notification itself).
// A device that breaks down on its own (its sound output failed while sounding) is the device's
// error as a refused command's is: Error and ErrorMessage tell it, and it goes to the
// application's error box as an EMCIDeviceError that escaped a handler. The play itself goes on
// in silence and notifies at its end as any other.
//
// A left-button press and release on a button is a click: OnClick(Button, DoDefault) runs
// first, then, unless it cleared DoDefault, the button's own command, then OnPostClick(Button).
// With AutoEnable the enabled buttons follow the device: none while nothing is open; Play, Next
// and Prev while stopped; Pause, Stop, Next and Prev while playing; Play, Pause, Stop, Next and
// Prev while paused; Step, Back, Record and Eject only on a device that can do them. A set the
// program gives EnabledButtons then counts for nothing: the device's state decides at once. While
// nothing is open no button does anything, whatever is enabled: no OnClick, no command, no box.
// With AutoRewind, Play at the end starts again from the beginning.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/vcl/control.h"

namespace mci {
class WaveAudioDevice;
enum class Error;
enum class NotifyResult;
}  // namespace mci

namespace vcl {

enum TMPBtnType { btPlay, btPause, btStop, btNext, btPrev, btStep, btBack, btRecord, btEject };
inline constexpr int kMediaButtonCount = 9;

// A set of buttons, as VCL's "set of TMPBtnType".
class TButtonSet {
 public:
  constexpr TButtonSet() = default;
  constexpr TButtonSet(std::initializer_list<TMPBtnType> buttons) {
    for (TMPBtnType button : buttons) bits_ |= Bit(button);
  }
  static constexpr TButtonSet All() {
    TButtonSet all;
    all.bits_ = (1u << kMediaButtonCount) - 1;
    return all;
  }
  constexpr bool Contains(TMPBtnType button) const { return bits_ & Bit(button); }
  constexpr TButtonSet& Include(TMPBtnType button) {
    bits_ |= Bit(button);
    return *this;
  }
  constexpr TButtonSet& Exclude(TMPBtnType button) {
    bits_ &= ~Bit(button);
    return *this;
  }
  constexpr bool operator==(const TButtonSet&) const = default;

 private:
  static constexpr unsigned Bit(TMPBtnType button) { return 1u << static_cast<int>(button); }
  unsigned bits_ = 0;
};

enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };
enum TMPNotifyValues { nvSuccessful, nvSuperseded, nvAborted, nvFailure };
enum TMPDeviceTypes { dtAutoSelect, dtWaveAudio };

class EMCIDeviceError : public std::runtime_error {
 public:
  EMCIDeviceError(const std::string& message, int error_code)
      : std::runtime_error(message), error_code_(error_code) {}
  int ErrorCode() const { return error_code_; }

 private:
  int error_code_;
};

class TMediaPlayer : public TWinControl {
 public:
  // The device comes from the application's media device factory when one is set (tests), else
  // it plays through the host's sound output in real time.
  explicit TMediaPlayer(TWinControl* parent);
  TMediaPlayer(TWinControl* parent, std::unique_ptr<mci::WaveAudioDevice> device);
  ~TMediaPlayer() override;

  // A Windows path, resolved through the Windows file services when the file is opened.
  const std::string& FileName() const { return file_name_; }
  void SetFileName(const std::string& file_name) { file_name_ = file_name; }
  TMPDeviceTypes DeviceType() const { return device_type_; }
  void SetDeviceType(TMPDeviceTypes type) { device_type_ = type; }
  // Non-zero while a file is open.
  int DeviceID() const;

  void Open();
  // Does nothing while nothing is open.
  void Close();
  void Play();
  // Pauses a play; resumes a paused one.
  void Pause();
  void Resume();
  void Stop();
  void Next();      // to the end: a wave file is one track
  void Previous();  // to the start
  void Step();
  void Back();
  void StartRecording();
  void Eject();
  void Rewind();

  TMPModes Mode() const;
  int64_t Position() const;
  // Seeks there (stopping a play), within 0..Length.
  void SetPosition(int64_t position_ms);
  int64_t Length() const;
  int64_t Start() const { return 0; }

  bool Notify() const { return notify_; }
  void SetNotify(bool notify);
  TMPNotifyValues NotifyValue() const { return notify_value_; }
  // The last command's error number (0 when it succeeded) and message, or the device's own
  // breakdown when that came after it.
  int Error() const { return error_; }
  std::string ErrorMessage() const;

  bool AutoEnable() const { return auto_enable_; }
  void SetAutoEnable(bool auto_enable);
  bool AutoRewind() const { return auto_rewind_; }
  void SetAutoRewind(bool auto_rewind) { auto_rewind_ = auto_rewind; }
  TButtonSet VisibleButtons() const { return visible_buttons_; }
  void SetVisibleButtons(TButtonSet buttons);
  TButtonSet EnabledButtons() const { return enabled_buttons_; }
  void SetEnabledButtons(TButtonSet buttons);
  TButtonSet ColoredButtons() const { return colored_buttons_; }
  void SetColoredButtons(TButtonSet buttons);

  // What a click on the button does: OnClick, the button's command, OnPostClick; nothing while
  // no file is open.
  void Click(TMPBtnType button);

  std::function<void(TMPBtnType button, bool& do_default)> OnClick;
  std::function<void(TMPBtnType button)> OnPostClick;
  std::function<void()> OnNotify;

 private:
  class BarWidget;

  bool TakeNotify();
  void Check(mci::Error error);
  void DeviceNotified(mci::NotifyResult result);
  void DeviceFailed(mci::Error error);
  void UpdateButtons();
  void RunButton(TMPBtnType button);

  std::unique_ptr<mci::WaveAudioDevice> device_;
  BarWidget* bar_;
  std::string file_name_;
  TMPDeviceTypes device_type_ = dtAutoSelect;
  int device_id_ = 0;
  bool notify_ = false;
  bool use_notify_ = false;
  TMPNotifyValues notify_value_ = nvSuccessful;
  int error_ = 0;
  bool auto_enable_ = true;
  bool auto_rewind_ = true;
  TButtonSet visible_buttons_ = TButtonSet::All();
  TButtonSet enabled_buttons_ = TButtonSet::All();
  TButtonSet colored_buttons_ = TButtonSet::All();
};

}  // namespace vcl
