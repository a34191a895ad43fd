// SPDX-License-Identifier: MIT
#include "platform/vcl/media_player.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "platform/mci/wave_audio_device.h"
#include "platform/vcl/application.h"
#include "platform/vcl/private/dispatch.h"
#include "platform/vcl/private/media_glyphs.h"
#include "platform/vcl/private/windows_paths.h"

namespace vcl {
namespace {

// While a play runs without asking to be told of its end, the bar looks at the device this
// often to put its buttons right when the play has ended.
constexpr int kModePollMs = 100;
constexpr TMPBtnType kAllButtons[] = {btPlay, btPause, btStop,   btNext, btPrev,
                                      btStep, btBack,  btRecord, btEject};

TMPNotifyValues NotifyValueOf(mci::NotifyResult result) {
  switch (result) {
    case mci::NotifyResult::kSuccessful:
      return nvSuccessful;
    case mci::NotifyResult::kSuperseded:
      return nvSuperseded;
    case mci::NotifyResult::kAborted:
      return nvAborted;
    default:
      return nvFailure;
  }
}

std::unique_ptr<mci::WaveAudioDevice> DefaultDevice() {
  if (ApplicationExists())
    if (auto device = Application().MakeMediaDevice()) return device;
  return std::make_unique<mci::WaveAudioDevice>();
}

}  // namespace

class TMediaPlayer::BarWidget : public QWidget {
 public:
  BarWidget(TMediaPlayer& player, QWidget* parent) : QWidget(parent), player_(player) {
    poll_.setInterval(kModePollMs);
    QObject::connect(&poll_, &QTimer::timeout, this, [this] { player_.UpdateButtons(); });
  }

  void SetPolling(bool on) {
    if (on && !poll_.isActive()) poll_.start();
    if (!on) poll_.stop();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const auto shown = Shown();
    for (size_t i = 0; i < shown.size(); ++i) {
      const TMPBtnType button = shown[i];
      const QRect rect = ButtonRect(i, shown.size());
      const bool down = pressed_ && *pressed_ == button && over_pressed_;
      QStyleOptionButton panel;
      panel.initFrom(this);
      panel.rect = rect;
      panel.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
      style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &panel, &painter, this);
      const bool enabled = isEnabled() && player_.enabled_buttons_.Contains(button);
      DrawMediaGlyph(painter, button, rect.translated(down ? 1 : 0, down ? 1 : 0), enabled,
                     player_.colored_buttons_.Contains(button));
      if (hasFocus() && focused_ == i) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect.adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
      }
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = ButtonAt(event->position().toPoint());
    if (pressed_ && !player_.enabled_buttons_.Contains(*pressed_)) pressed_.reset();
    over_pressed_ = pressed_.has_value();
    update();
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (!pressed_) return;
    const bool over = ButtonAt(event->position().toPoint()) == pressed_;
    if (over != over_pressed_) {
      over_pressed_ = over;
      update();
    }
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    const TMPBtnType button = *pressed_;
    const bool click = ButtonAt(event->position().toPoint()) == pressed_;
    pressed_.reset();
    update();
    if (click) player_.Click(button);
  }

  void keyPressEvent(QKeyEvent* event) override {
    const auto shown = Shown();
    if (shown.empty()) return QWidget::keyPressEvent(event);
    switch (event->key()) {
      case Qt::Key_Left:
      case Qt::Key_Up:
        focused_ = (focused_ + shown.size() - 1) % shown.size();
        break;
      case Qt::Key_Right:
      case Qt::Key_Down:
        focused_ = (focused_ + 1) % shown.size();
        break;
      case Qt::Key_Space:
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (focused_ < shown.size() && player_.enabled_buttons_.Contains(shown[focused_]))
          player_.Click(shown[focused_]);
        break;
      default:
        QWidget::keyPressEvent(event);
        return;
    }
    update();
  }

 private:
  std::vector<TMPBtnType> Shown() const {
    std::vector<TMPBtnType> shown;
    for (TMPBtnType button : kAllButtons)
      if (player_.visible_buttons_.Contains(button)) shown.push_back(button);
    return shown;
  }

  // The shown buttons share the width from the left, in their fixed order.
  QRect ButtonRect(size_t index, size_t count) const {
    const int left = static_cast<int>(index * width() / count);
    const int right = static_cast<int>((index + 1) * width() / count);
    return QRect(left, 0, right - left, height());
  }

  std::optional<TMPBtnType> ButtonAt(QPoint point) const {
    if (!rect().contains(point)) return std::nullopt;
    const auto shown = Shown();
    for (size_t i = 0; i < shown.size(); ++i)
      if (ButtonRect(i, shown.size()).contains(point)) return shown[i];
    return std::nullopt;
  }

  TMediaPlayer& player_;
  QTimer poll_;
  std::optional<TMPBtnType> pressed_;
  bool over_pressed_ = false;
  size_t focused_ = 0;
};

TMediaPlayer::TMediaPlayer(TWinControl* parent) : TMediaPlayer(parent, DefaultDevice()) {}

TMediaPlayer::TMediaPlayer(TWinControl* parent, std::unique_ptr<mci::WaveAudioDevice> device)
    : TWinControl(parent, new BarWidget(*this, ParentWidget(parent)), true),
      device_(device ? std::move(device) : std::make_unique<mci::WaveAudioDevice>()),
      bar_(static_cast<BarWidget*>(Widget())) {
  bar_->setFocusPolicy(Qt::StrongFocus);
  device_->SetNotifyHandler([this](mci::NotifyResult result) { DeviceNotified(result); });
  device_->SetErrorHandler([this](mci::Error error) { DeviceFailed(error); });
  UpdateButtons();
}

TMediaPlayer::~TMediaPlayer() {
  device_->SetNotifyHandler(nullptr);
  device_->SetErrorHandler(nullptr);
}

int TMediaPlayer::DeviceID() const { return device_->IsOpen() ? device_id_ : 0; }

bool TMediaPlayer::TakeNotify() {
  const bool notify = use_notify_ ? notify_ : true;
  use_notify_ = false;
  return notify;
}

void TMediaPlayer::SetNotify(bool notify) {
  notify_ = notify;
  use_notify_ = true;
}

void TMediaPlayer::Check(mci::Error error) {
  error_ = static_cast<int>(error);
  UpdateButtons();
  if (error != mci::Error::kNone) throw EMCIDeviceError(mci::ErrorText(error), error_);
}

std::string TMediaPlayer::ErrorMessage() const {
  return mci::ErrorText(static_cast<mci::Error>(error_));
}

void TMediaPlayer::Open() {
  const bool notify = TakeNotify();
  if (device_->IsOpen()) Check(device_->Close(false));
  Check(device_->Open(HostPathOfWindowsPath(file_name_), notify));
  ++device_id_;
  UpdateButtons();
}

void TMediaPlayer::Close() {
  if (!device_->IsOpen()) return;
  Check(device_->Close(TakeNotify()));
}

void TMediaPlayer::Play() {
  const bool notify = TakeNotify();
  if (auto_rewind_ && device_->IsOpen() && device_->GetMode() == mci::Mode::kStopped &&
      device_->PositionMs() >= device_->LengthMs())
    Check(device_->SeekToStart(false));
  Check(device_->Play(notify));
}

void TMediaPlayer::Pause() {
  if (device_->GetMode() == mci::Mode::kPaused) {
    Resume();
    return;
  }
  Check(device_->Pause(TakeNotify()));
}

void TMediaPlayer::Resume() { Check(device_->Resume(TakeNotify())); }

void TMediaPlayer::Stop() { Check(device_->Stop(TakeNotify())); }

void TMediaPlayer::Next() { Check(device_->SeekToEnd(TakeNotify())); }

void TMediaPlayer::Previous() { Check(device_->SeekToStart(TakeNotify())); }

void TMediaPlayer::Step() { Check(device_->Step(1, TakeNotify())); }

void TMediaPlayer::Back() { Check(device_->Step(-1, TakeNotify())); }

void TMediaPlayer::StartRecording() { Check(device_->Record(TakeNotify())); }

void TMediaPlayer::Eject() { Check(device_->Eject(TakeNotify())); }

void TMediaPlayer::Rewind() { Check(device_->SeekToStart(TakeNotify())); }

TMPModes TMediaPlayer::Mode() const {
  switch (device_->GetMode()) {
    case mci::Mode::kStopped:
      return mpStopped;
    case mci::Mode::kPlaying:
      return mpPlaying;
    case mci::Mode::kRecording:
      return mpRecording;
    case mci::Mode::kSeeking:
      return mpSeeking;
    case mci::Mode::kPaused:
      return mpPaused;
    case mci::Mode::kOpen:
      return mpOpen;
    default:
      return mpNotReady;
  }
}

int64_t TMediaPlayer::Position() const { return device_->PositionMs(); }

void TMediaPlayer::SetPosition(int64_t position_ms) {
  Check(device_->Seek(position_ms, TakeNotify()));
}

int64_t TMediaPlayer::Length() const { return device_->LengthMs(); }

void TMediaPlayer::SetAutoEnable(bool auto_enable) {
  auto_enable_ = auto_enable;
  UpdateButtons();
}

void TMediaPlayer::SetVisibleButtons(TButtonSet buttons) {
  visible_buttons_ = buttons;
  bar_->update();
}

void TMediaPlayer::SetEnabledButtons(TButtonSet buttons) {
  enabled_buttons_ = buttons;
  bar_->update();
  UpdateButtons();
}

void TMediaPlayer::SetColoredButtons(TButtonSet buttons) {
  colored_buttons_ = buttons;
  bar_->update();
}

void TMediaPlayer::DeviceNotified(mci::NotifyResult result) {
  notify_value_ = NotifyValueOf(result);
  UpdateButtons();
  detail::Fire(OnNotify);
}

// Nothing is heard from here on; without the box the operator would take the silence for a
// quiet line.
void TMediaPlayer::DeviceFailed(mci::Error error) {
  error_ = static_cast<int>(error);
  UpdateButtons();
  detail::ReportException(EMCIDeviceError(mci::ErrorText(error), error_));
}

void TMediaPlayer::UpdateButtons() {
  const TMPModes mode = Mode();
  bar_->SetPolling(mode == mpPlaying);
  if (!auto_enable_) return;
  TButtonSet enabled;
  if (device_->IsOpen()) {
    const mci::DeviceCapabilities can = device_->Capabilities();
    const bool running = mode == mpPlaying || mode == mpRecording;
    const bool paused = mode == mpPaused;
    if (!running && can.can_play) enabled.Include(btPlay);
    if (running || paused) enabled.Include(btPause).Include(btStop);
    enabled.Include(btNext).Include(btPrev);
    if (can.can_step) enabled.Include(btStep).Include(btBack);
    if (can.can_record && !running) enabled.Include(btRecord);
    if (can.can_eject) enabled.Include(btEject);
  }
  if (enabled == enabled_buttons_) return;
  enabled_buttons_ = enabled;
  bar_->update();
}

// Every command of a closed device fails with the interface's "invalid device" error; a bar
// whose program enabled its buttons by hand must not put that in front of the operator.
void TMediaPlayer::Click(TMPBtnType button) {
  if (!device_->IsOpen()) return;
  detail::Guarded([this, button] { RunButton(button); });
}

void TMediaPlayer::RunButton(TMPBtnType button) {
  bool do_default = true;
  if (const auto on_click = OnClick) on_click(button, do_default);
  if (do_default) {
    switch (button) {
      case btPlay:
        Play();
        break;
      case btPause:
        Pause();
        break;
      case btStop:
        Stop();
        break;
      case btNext:
        Next();
        break;
      case btPrev:
        Previous();
        break;
      case btStep:
        Step();
        break;
      case btBack:
        Back();
        break;
      case btRecord:
        StartRecording();
        break;
      case btEject:
        Eject();
        break;
    }
  }
  if (const auto on_post_click = OnPostClick) on_post_click(button);
}

}  // namespace vcl
