// SPDX-License-Identifier: MIT
#include "platform/vcl/form.h"

#include <QCloseEvent>
#include <QWidget>

#include "platform/vcl/application.h"
#include "platform/vcl/private/dispatch.h"

namespace vcl {
namespace {

constexpr int kCaptionHeight = 19;
constexpr int kSizingFrame = 4;
constexpr int kFixedFrame = 3;

}  // namespace

class TForm::FormWidget : public QWidget {
 public:
  explicit FormWidget(TForm& form) : QWidget(nullptr, Qt::Window), form_(form) {}

 protected:
  void closeEvent(QCloseEvent* event) override { form_.HandleClose(event); }

 private:
  TForm& form_;
};

TForm::TForm() : TWinControl(nullptr, new FormWidget(*this), false) {
  Widget()->setFocusPolicy(Qt::NoFocus);
  SetVisible(false);
  SetColor(clBtnFace);
}

TForm::~TForm() = default;

int TForm::FrameWidth() const {
  switch (border_style_) {
    case bsNone:
      return 0;
    case bsSizeable:
      return kSizingFrame;
    default:
      return kFixedFrame;
  }
}

int TForm::CaptionHeight() const { return border_style_ == bsNone ? 0 : kCaptionHeight; }

int TForm::ClientWidth() const { return std::max(0, Width() - 2 * FrameWidth()); }

int TForm::ClientHeight() const {
  return std::max(0, Height() - 2 * FrameWidth() - CaptionHeight());
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  border_style_ = style;
  Widget()->setWindowFlag(Qt::FramelessWindowHint, style == bsNone);
  ApplyBounds();
}

void TForm::ApplyBounds() {
  QWidget* widget = Widget();
  widget->move(Left(), Top());
  if (border_style_ == bsSizeable) {
    widget->setMinimumSize(0, 0);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget->resize(ClientWidth(), ClientHeight());
  } else {
    widget->setFixedSize(ClientWidth(), ClientHeight());
  }
}

void TForm::ApplyCaption() { Widget()->setWindowTitle(QString::fromStdString(Caption())); }

void TForm::DoCreate() {
  if (created_) return;
  created_ = true;
  detail::Fire(OnCreate);
}

void TForm::Close() { Widget()->close(); }

void TForm::HandleClose(QCloseEvent* event) {
  TCloseAction action = caHide;
  detail::Fire(OnClose, action);
  if (action == caNone) {
    event->ignore();
    return;
  }
  event->accept();
  if (action == caMinimize) {
    event->ignore();
    Widget()->showMinimized();
    return;
  }
  if (ApplicationExists() && Application().MainForm() == this) Application().Terminate();
}

void TForm::RebuildTabChain() {
  std::vector<QWidget*> chain;
  CollectFocusChain(chain);
  for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

}  // namespace vcl
