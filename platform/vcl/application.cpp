// SPDX-License-Identifier: MIT
#include "platform/vcl/application.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleFactory>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "platform/mci/wave_audio_device.h"
#include "platform/vcl/private/dispatch.h"
#include "platform/vcl/private/error_texts.h"
#include "platform/vcl/private/host_signals.h"
#include "platform/vcl/private/qt_graphics.h"

namespace vcl {
namespace {

// The program's one application object, the only process-wide state of the layer.
TApplication* the_application = nullptr;

struct BoxButton {
  int answer;
  const char* text;  // as a Russian Windows labels it
  QMessageBox::ButtonRole role;
};

std::vector<BoxButton> ButtonsFor(unsigned flags) {
  const BoxButton ok{IDOK, "ОК", QMessageBox::AcceptRole};
  const BoxButton cancel{IDCANCEL, "Отмена", QMessageBox::RejectRole};
  const BoxButton abort{IDABORT, "Прервать", QMessageBox::RejectRole};
  const BoxButton retry{IDRETRY, "Повтор", QMessageBox::AcceptRole};
  const BoxButton ignore{IDIGNORE, "Пропустить", QMessageBox::AcceptRole};
  const BoxButton yes{IDYES, "Да", QMessageBox::YesRole};
  const BoxButton no{IDNO, "Нет", QMessageBox::NoRole};
  switch (flags & kMessageBoxButtonsMask) {
    case MB_OKCANCEL:
      return {ok, cancel};
    case MB_ABORTRETRYIGNORE:
      return {abort, retry, ignore};
    case MB_YESNOCANCEL:
      return {yes, no, cancel};
    case MB_YESNO:
      return {yes, no};
    case MB_RETRYCANCEL:
      return {retry, cancel};
    default:
      return {ok};
  }
}

QMessageBox::Icon IconFor(unsigned flags) {
  switch (flags & kMessageBoxIconMask) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) {
  if (the_application) throw std::logic_error("a second application object");
  if (!QApplication::instance()) own_qt_ = std::make_unique<QApplication>(argc, argv);
  the_application = this;
  title_ = QCoreApplication::applicationName().toStdString();
  QApplication::setStyle(QStyleFactory::create("Windows"));
  QApplication::setPalette(ClassicPalette());
  QApplication::setFont(ToQFont(TFont()));
  QApplication::setQuitOnLastWindowClosed(false);
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

TApplication::~TApplication() {
  forms_.clear();
  main_form_ = nullptr;
  the_application = nullptr;
}

void TApplication::Run() {
  terminated_ = false;
  detail::HostSignalWatch end_requests([this] { CloseForHostRequest(); });
  if (main_form_) main_form_->Show();
  if (!terminated_) QApplication::exec();
}

// As if the operator closed the window: the main form's OnClose does its shut-down and may keep
// the window open.
void TApplication::CloseForHostRequest() {
  if (main_form_) {
    main_form_->Close();
  } else {
    Terminate();
  }
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::quit();
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  if (message_box_handler_) {
    const MessageBoxHandler handler = message_box_handler_;
    return handler(MessageBoxRequest{text, caption, flags});
  }
  QMessageBox box(IconFor(flags), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::NoButton, QApplication::activeWindow());
  std::vector<std::pair<QAbstractButton*, int>> answers;
  for (const BoxButton& button : ButtonsFor(flags)) {
    QPushButton* added = box.addButton(QString::fromUtf8(button.text), button.role);
    answers.emplace_back(added, button.answer);
  }
  box.setEscapeButton(answers.size() == 1 ? answers.front().first : nullptr);
  for (const auto& [button, answer] : answers)
    if (answer == IDCANCEL || answer == IDNO) box.setEscapeButton(button);
  box.exec();
  for (const auto& [button, answer] : answers)
    if (box.clickedButton() == button) return answer;
  return IDCANCEL;
}

std::unique_ptr<mci::WaveAudioDevice> TApplication::MakeMediaDevice() const {
  if (!media_device_factory_) return nullptr;
  const MediaDeviceFactory factory = media_device_factory_;
  return factory();
}

void TApplication::ShowException(const std::exception& error) {
  std::string message = detail::ErrorBoxText(error);
  if (!message.empty() && message.back() != '.') message += '.';
  MessageBox(message, title_, MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException(const std::exception& error) { ShowException(error); }

TApplication& Application() {
  if (!the_application) throw std::logic_error("no application object");
  return *the_application;
}

bool ApplicationExists() { return the_application != nullptr; }

namespace detail {

void ReportException(const std::exception& error) {
  if (the_application) {
    the_application->HandleException(error);
  } else {
    std::fprintf(stderr, "%s\n", error.what());
  }
}

void ReportUnknownException() { ReportException(std::runtime_error(kUnknownException)); }

}  // namespace detail
}  // namespace vcl
