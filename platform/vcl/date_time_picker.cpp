// SPDX-License-Identifier: MIT
#include "platform/vcl/date_time_picker.h"

#include <QDateEdit>

#include "platform/vcl/private/dispatch.h"
#include "platform/vcl/private/qt_dates.h"
#include "platform/vcl/sys_utils.h"

namespace vcl {
namespace {

// Tab leaves the field, as on Windows, where Qt would walk through its day, month and year.
class PickerWidget : public QDateEdit {
 public:
  using QDateEdit::QDateEdit;

 protected:
  // QDateTimeEdit's own override is the one skipped on purpose.
  bool focusNextPrevChild(bool next) override {
    return QWidget::focusNextPrevChild(next);  // NOLINT(bugprone-parent-virtual-call)
  }
};

}  // namespace

TDateTimePicker::TDateTimePicker(TWinControl* parent)
    : TWinControl(parent, new PickerWidget(ParentWidget(parent)), true) {
  auto* edit = static_cast<QDateEdit*>(Widget());
  edit->setDisplayFormat(QString::fromLatin1(kShortDateFormat));
  edit->setCalendarPopup(true);
  edit->setFocusPolicy(Qt::StrongFocus);
  edit->setDate(QDate::currentDate());
  QObject::connect(edit, &QDateEdit::dateChanged, edit, [this] {
    if (!setting_) detail::Fire(OnChange);
  });
}

std::chrono::year_month_day TDateTimePicker::Date() const {
  return FromQDate(static_cast<QDateEdit*>(Widget())->date());
}

void TDateTimePicker::SetDate(std::chrono::year_month_day date) {
  if (!date.ok()) return;
  setting_ = true;
  static_cast<QDateEdit*>(Widget())->setDate(ToQDate(date));
  setting_ = false;
}

}  // namespace vcl
