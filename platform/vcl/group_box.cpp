// SPDX-License-Identifier: MIT
#include "platform/vcl/group_box.h"

#include <QGroupBox>

namespace vcl {

TGroupBox::TGroupBox(TWinControl* parent)
    : TWinControl(parent, new QGroupBox(ParentWidget(parent)), false) {
  Widget()->setFocusPolicy(Qt::NoFocus);
}

void TGroupBox::ApplyCaption() {
  static_cast<QGroupBox*>(Widget())->setTitle(QString::fromStdString(Caption()));
}

}  // namespace vcl
