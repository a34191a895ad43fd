// SPDX-License-Identifier: MIT
// The application object: one per program, created by it (usually first thing in main), and
// reached through Application(). It runs the message loop, owns the forms made with
// CreateForm, shows message boxes and the error box for exceptions that escape event
// handlers. It sets up what every window shares: the classic "Windows" style and colours,
// MS Sans Serif 8 as the default font, and Russian regional settings for the calendars.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/form.h"

class QApplication;

namespace mci {
class WaveAudioDevice;
}

namespace vcl {

// Message box flags and answers, with Windows' values.
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_OKCANCEL = 0x01;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x02;
inline constexpr unsigned MB_YESNOCANCEL = 0x03;
inline constexpr unsigned MB_YESNO = 0x04;
inline constexpr unsigned MB_RETRYCANCEL = 0x05;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONSTOP = MB_ICONERROR;
inline constexpr unsigned MB_ICONHAND = MB_ICONERROR;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONEXCLAMATION = MB_ICONWARNING;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONASTERISK = MB_ICONINFORMATION;
inline constexpr unsigned kMessageBoxButtonsMask = 0x0F;
inline constexpr unsigned kMessageBoxIconMask = 0xF0;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  unsigned flags = MB_OK;
};
// Answers a message box in place of the dialog (tests); returns the button "pressed" (IDOK...).
using MessageBoxHandler = std::function<int(const MessageBoxRequest& request)>;
// Makes the device of each media player created afterwards (tests: a virtual clock and no
// sound output); nullptr from it means the ordinary device.
using MediaDeviceFactory = std::function<std::unique_ptr<mci::WaveAudioDevice>()>;

class TApplication {
 public:
  // Makes the Qt application unless the process already has one; `argc` must outlive it.
  TApplication(int& argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Builds a form owned by the application, then runs its OnCreate. The first is the main
  // form: closing it ends Run.
  template <class Form, class... Args>
  Form& CreateForm(Args&&... args) {
    auto form = std::make_unique<Form>(std::forward<Args>(args)...);
    Form& result = *form;
    forms_.push_back(std::move(form));
    if (!main_form_) main_form_ = &result;
    result.DoCreate();
    return result;
  }
  TForm* MainForm() const { return main_form_; }

  // Shows the main form and handles window events until the main form is closed or
  // Terminate is called. Meanwhile a SIGTERM, SIGINT or SIGHUP closes the main form as the
  // operator would, through its OnClose.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Handles the events that are waiting, then returns.
  void ProcessMessages();

  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

  // A modal box with the text, caption, buttons and icon of `flags`; returns the answer.
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags = MB_OK);
  // The error box for an exception: its message (a run-time input/output error in Russian by its
  // number), with a full stop added when it has none, under
  // the application's title, with the stop icon and an OK button.
  void ShowException(const std::exception& error);
  // What happens to an exception that escaped an event handler: ShowException.
  void HandleException(const std::exception& error);

  void SetMessageBoxHandler(MessageBoxHandler handler) {
    message_box_handler_ = std::move(handler);
  }
  void SetMediaDeviceFactory(MediaDeviceFactory factory) {
    media_device_factory_ = std::move(factory);
  }
  std::unique_ptr<mci::WaveAudioDevice> MakeMediaDevice() const;

 private:
  void CloseForHostRequest();

  std::unique_ptr<QApplication> own_qt_;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* main_form_ = nullptr;
  std::string title_;
  bool terminated_ = false;
  MessageBoxHandler message_box_handler_;
  MediaDeviceFactory media_device_factory_;
};

// The program's application object; raises std::logic_error when none exists.
TApplication& Application();
bool ApplicationExists();

}  // namespace vcl
