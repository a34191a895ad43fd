// SPDX-License-Identifier: MIT
#include "platform/vcl/buttons.h"

#include <QCheckBox>
#include <QPushButton>

#include "platform/vcl/private/dispatch.h"

namespace vcl {

TButton::TButton(TWinControl* parent) : TButton(parent, new QPushButton(ParentWidget(parent))) {}

TButton::TButton(TWinControl* parent, QWidget* widget) : TWinControl(parent, widget, true) {
  auto* button = static_cast<QPushButton*>(widget);
  button->setAutoDefault(false);
  button->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(button, &QPushButton::clicked, button, [this] { Click(); });
}

void TButton::Click() { detail::Fire(OnClick); }

void TButton::ApplyCaption() {
  static_cast<QPushButton*>(Widget())->setText(QString::fromStdString(Caption()));
}

TCheckBox::TCheckBox(TWinControl* parent)
    : TWinControl(parent, new QCheckBox(ParentWidget(parent)), true) {
  auto* box = static_cast<QCheckBox*>(Widget());
  box->setFocusPolicy(Qt::StrongFocus);
  QObject::connect(box, &QCheckBox::toggled, box, [this] { detail::Fire(OnClick); });
}

bool TCheckBox::Checked() const { return static_cast<QCheckBox*>(Widget())->isChecked(); }

void TCheckBox::SetChecked(bool checked) { static_cast<QCheckBox*>(Widget())->setChecked(checked); }

void TCheckBox::ApplyCaption() {
  static_cast<QCheckBox*>(Widget())->setText(QString::fromStdString(Caption()));
}

}  // namespace vcl
