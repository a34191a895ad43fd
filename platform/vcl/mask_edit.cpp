// SPDX-License-Identifier: MIT
#include "platform/vcl/mask_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QTimer>

#include "platform/vcl/private/dispatch.h"

namespace vcl {
namespace {

constexpr const char* kInvalidInput =
    "Недопустимое значение. Нажмите Esc, чтобы отменить изменения";

std::u32string FromQString(const QString& text) {
  const QList<uint> ucs4 = text.toUcs4();
  return std::u32string(ucs4.begin(), ucs4.end());
}

QString ToQString(const std::u32string& text) {
  return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

// The window coming back (after a dialog box, from another program) or a popup closing gives the
// focus back to the control that had it: that is no move between the window's controls.
bool MovesBetweenControls(Qt::FocusReason reason) {
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
         reason != Qt::MenuBarFocusReason;
}

bool IsNavigation(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End;
}

}  // namespace

// While an invalid edit takes its focus back, the mouse press that moved the focus away, and
// its release, must not reach the control that was clicked: on Windows the error box takes the
// mouse, so that click never happens. Only the edit's own window is held; the error box and any
// other window take the mouse as usual.
class TMaskEdit::ClickSwallower : public QObject {
 public:
  explicit ClickSwallower(QWidget* edit) : QObject(edit), window_(edit->window()) {
    qApp->installEventFilter(this);
  }

  // The report is over: stop at once, or at the release of a button still held down.
  void Finish() {
    finished_ = true;
    if (QApplication::mouseButtons() == Qt::NoButton) deleteLater();
  }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease)
      return false;
    if (!target->isWidgetType() || static_cast<QWidget*>(target)->window() != window_) return false;
    if (type == QEvent::MouseButtonRelease && finished_) deleteLater();
    return true;
  }

 private:
  QPointer<QWidget> window_;
  bool finished_ = false;
};

class TMaskEdit::EditWidget : public QLineEdit {
 public:
  EditWidget(TMaskEdit& edit, QWidget* parent) : QLineEdit(parent), edit_(edit) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (edit_.mask_.Empty()) {
      QLineEdit::keyPressEvent(event);
      return;
    }
    const bool control = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const bool navigation = IsNavigation(event->key()) || event->matches(QKeySequence::Copy) ||
                            event->matches(QKeySequence::SelectAll);
    if (navigation) {
      QLineEdit::keyPressEvent(event);
      return;
    }
    if (event->matches(QKeySequence::Paste)) {
      edit_.Paste();
      return;
    }
    if (event->matches(QKeySequence::Cut)) {
      copy();
      edit_.BlankSelection();
      return;
    }
    if (!edit_.HandleKey(event->key(), control, FromQString(event->text()))) event->ignore();
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::MiddleButton) return;
    QLineEdit::mousePressEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::MiddleButton) return;
    QLineEdit::mouseReleaseEvent(event);
  }

  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    if (MovesBetweenControls(event->reason())) edit_.EnteredFocus();
  }

  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    edit_.LeftFocus(MovesBetweenControls(event->reason()));
  }

 private:
  TMaskEdit& edit_;
};

TMaskEdit::TMaskEdit(TWinControl* parent)
    : TWinControl(parent, new EditWidget(*this, ParentWidget(parent)), true) {
  auto* line = static_cast<QLineEdit*>(Widget());
  line->setFocusPolicy(Qt::StrongFocus);
  line->setDragEnabled(false);
  line->setAcceptDrops(false);
  line->setContextMenuPolicy(Qt::NoContextMenu);
  line->setAttribute(Qt::WA_InputMethodEnabled, false);
  QObject::connect(line, &QLineEdit::textChanged, line, [this] { detail::Fire(OnChange); });
}

TMaskEdit::~TMaskEdit() = default;

std::u32string TMaskEdit::Current() const {
  return FromQString(static_cast<QLineEdit*>(Widget())->text());
}

void TMaskEdit::SetEditMask(const std::string& mask) {
  const std::string text = Text();
  mask_text_ = mask;
  mask_ = vcl::EditMask(mask);
  auto* line = static_cast<QLineEdit*>(Widget());
  line->setMaxLength(mask_.Empty() ? (max_length_ > 0 ? max_length_ : 32767) : mask_.Length());
  SetText(text);
}

std::string TMaskEdit::Text() const {
  if (mask_.Empty()) return static_cast<QLineEdit*>(Widget())->text().toStdString();
  return ToQString(mask_.TextOf(Current())).toStdString();
}

void TMaskEdit::SetText(const std::string& text) {
  if (mask_.Empty()) {
    static_cast<QLineEdit*>(Widget())->setText(QString::fromStdString(text));
  } else {
    PutEditText(mask_.Format(FromQString(QString::fromStdString(text))), 0);
  }
  modified_ = false;
  text_at_entry_ = Current();
}

std::string TMaskEdit::EditText() const {
  return static_cast<QLineEdit*>(Widget())->text().toStdString();
}

void TMaskEdit::SetMaxLength(int length) {
  max_length_ = std::max(0, length);
  if (mask_.Empty())
    static_cast<QLineEdit*>(Widget())->setMaxLength(max_length_ > 0 ? max_length_ : 32767);
}

int TMaskEdit::SelStart() const {
  auto* line = static_cast<QLineEdit*>(Widget());
  return line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
}

void TMaskEdit::SetSelStart(int position) {
  static_cast<QLineEdit*>(Widget())->setCursorPosition(position);
}

int TMaskEdit::SelLength() const { return static_cast<QLineEdit*>(Widget())->selectionLength(); }

void TMaskEdit::SetSelLength(int length) {
  static_cast<QLineEdit*>(Widget())->setSelection(SelStart(), length);
}

bool TMaskEdit::IsValid() const { return mask_.Empty() || mask_.FirstMissing(Current()) < 0; }

void TMaskEdit::ValidateEdit() const {
  if (!IsValid()) throw EDBEditError(kInvalidInput);
}

void TMaskEdit::PutEditText(const std::u32string& text, int caret) {
  auto* line = static_cast<QLineEdit*>(Widget());
  if (text != Current()) line->setText(ToQString(text));
  line->setCursorPosition(caret);
}

bool TMaskEdit::HandleKey(int key, bool control, const std::u32string& typed) {
  switch (key) {
    case Qt::Key_Escape:
      if (Current() == text_at_entry_) return false;
      PutEditText(text_at_entry_, 0);
      modified_ = false;
      return true;
    case Qt::Key_Backspace:
      EraseBack();
      return true;
    case Qt::Key_Delete:
      EraseForward();
      return true;
    default:
      break;
  }
  if (control || typed.empty() || typed.front() < U' ' || typed.front() == 0x7F) return false;
  for (char32_t c : typed) TypeCharacter(c);
  return true;
}

void TMaskEdit::TypeCharacter(char32_t c) {
  auto* line = static_cast<QLineEdit*>(Widget());
  if (line->hasSelectedText()) BlankSelection();
  const int caret = line->cursorPosition();
  std::u32string text = Current();
  if (mask_.IsLiteral(caret) && text[caret] == c) {
    line->setCursorPosition(mask_.NextEditable(caret));
    return;
  }
  const int position = mask_.NextEditable(caret);
  const char32_t accepted = mask_.Accept(position, c);
  if (!accepted) return;
  if (text[position] != accepted) modified_ = true;
  text[position] = accepted;
  PutEditText(text, mask_.NextEditable(position + 1));
}

void TMaskEdit::EraseBack() {
  auto* line = static_cast<QLineEdit*>(Widget());
  if (line->hasSelectedText()) {
    BlankSelection();
    return;
  }
  const int position = mask_.PreviousEditable(line->cursorPosition());
  if (position < 0) return;
  std::u32string text = Current();
  if (text[position] != mask_.Blank()) modified_ = true;
  text[position] = mask_.Blank();
  PutEditText(text, position);
}

void TMaskEdit::EraseForward() {
  auto* line = static_cast<QLineEdit*>(Widget());
  if (line->hasSelectedText()) {
    BlankSelection();
    return;
  }
  const int caret = line->cursorPosition();
  const int position = mask_.NextEditable(caret);
  if (position >= mask_.Length()) return;
  std::u32string text = Current();
  if (text[position] != mask_.Blank()) modified_ = true;
  text[position] = mask_.Blank();
  PutEditText(text, caret);
}

void TMaskEdit::BlankSelection() {
  auto* line = static_cast<QLineEdit*>(Widget());
  const int start = line->selectionStart();
  const int end = start + line->selectionLength();
  std::u32string text = Current();
  for (int i = std::max(0, start); i < end && i < static_cast<int>(text.size()); ++i) {
    if (mask_.IsLiteral(i) || text[i] == mask_.Blank()) continue;
    text[i] = mask_.Blank();
    modified_ = true;
  }
  PutEditText(text, start);
}

void TMaskEdit::Paste() {
  for (char32_t c : FromQString(QApplication::clipboard()->text())) TypeCharacter(c);
}

void TMaskEdit::EnteredFocus() {
  if (!refocusing_) text_at_entry_ = Current();
}

void TMaskEdit::LeftFocus(bool to_another_control) {
  if (!to_another_control || refocusing_ || swallower_ || !modified_ || IsValid()) return;
  swallower_ = new ClickSwallower(Widget());
  QTimer::singleShot(0, Widget(), [this] { ReportInvalid(); });
}

void TMaskEdit::ReportInvalid() {
  if (!IsValid()) {
    try {
      ValidateEdit();
    } catch (const EDBEditError& error) {
      detail::ReportException(error);
    }
    refocusing_ = true;
    Widget()->activateWindow();  // a dialog box that has just closed may have left it inactive
    Widget()->setFocus(Qt::OtherFocusReason);
    refocusing_ = false;
    SetSelStart(mask_.FirstMissing(Current()));
  }
  if (swallower_) swallower_->Finish();
}

}  // namespace vcl
