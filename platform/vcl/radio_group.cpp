// SPDX-License-Identifier: MIT
#include "platform/vcl/radio_group.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <algorithm>

#include "platform/vcl/private/dispatch.h"

namespace vcl {
namespace {

constexpr int kSideMargin = 8;   // left of the first column
constexpr int kRightMargin = 2;  // right of the last column
constexpr int kBottomMargin = 4;

}  // namespace

std::string TRadioGroup::Lines::Get(int index) const {
  CheckIndex(index, Count());
  return group_.lines_[index];
}

void TRadioGroup::Lines::Put(int index, const std::string& text) {
  CheckIndex(index, Count());
  group_.lines_[index] = text;
  group_.RebuildButtons();
}

void TRadioGroup::Lines::Insert(int index, const std::string& text) {
  CheckIndex(index, Count() + 1);
  group_.lines_.insert(group_.lines_.begin() + index, text);
  group_.RebuildButtons();
}

void TRadioGroup::Lines::Delete(int index) {
  CheckIndex(index, Count());
  group_.lines_.erase(group_.lines_.begin() + index);
  group_.RebuildButtons();
}

void TRadioGroup::Lines::Clear() {
  group_.lines_.clear();
  group_.RebuildButtons();
}

void TRadioGroup::Lines::Assign(const TStrings& source) {
  if (&source == this) return;
  group_.lines_ = source.Lines();
  group_.RebuildButtons();
}

TRadioGroup::TRadioGroup(TWinControl* parent)
    : TWinControl(parent, new QGroupBox(ParentWidget(parent)), true),
      group_(new QButtonGroup(Widget())) {
  Widget()->setFocusPolicy(Qt::NoFocus);
  group_->setExclusive(true);
  QObject::connect(group_, &QButtonGroup::idToggled, Widget(),
                   [this](int id, bool checked) { ButtonToggled(id, checked); });
}

TRadioGroup::~TRadioGroup() = default;

void TRadioGroup::SetColumns(int columns) {
  columns_ = std::clamp(columns, 1, 16);
  ArrangeButtons();
}

void TRadioGroup::SetItemIndex(int index) {
  index = std::clamp(index, -1, static_cast<int>(buttons_.size()) - 1);
  if (index == item_index_) return;
  if (index >= 0) {
    buttons_[index]->setChecked(true);
    return;
  }
  updating_ = true;
  group_->setExclusive(false);
  for (QRadioButton* button : buttons_) button->setChecked(false);
  group_->setExclusive(true);
  updating_ = false;
  item_index_ = -1;
}

void TRadioGroup::ButtonToggled(int id, bool checked) {
  if (updating_ || !checked) return;
  item_index_ = id;
  detail::Fire(OnClick);
}

void TRadioGroup::SetBounds(int left, int top, int width, int height) {
  TWinControl::SetBounds(left, top, width, height);
  ArrangeButtons();
}

void TRadioGroup::ApplyCaption() {
  static_cast<QGroupBox*>(Widget())->setTitle(QString::fromStdString(Caption()));
}

void TRadioGroup::ApplyFont() {
  TWinControl::ApplyFont();
  ArrangeButtons();
}

std::vector<QWidget*> TRadioGroup::FocusWidgets() const {
  return {buttons_.begin(), buttons_.end()};
}

void TRadioGroup::RebuildButtons() {
  const int keep = item_index_;
  updating_ = true;
  for (QRadioButton* button : buttons_) {
    group_->removeButton(button);
    delete button;
  }
  buttons_.clear();
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto* button = new QRadioButton(QString::fromStdString(lines_[i]), Widget());
    group_->addButton(button, static_cast<int>(i));
    buttons_.push_back(button);
    button->show();
  }
  item_index_ = -1;
  if (keep >= 0 && keep < static_cast<int>(buttons_.size())) {
    buttons_[keep]->setChecked(true);
    item_index_ = keep;
  }
  updating_ = false;
  ArrangeButtons();
  TabListChanged();
}

// Rows share the height below the caption evenly; columns share the width.
void TRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  const int count = static_cast<int>(buttons_.size());
  const int rows = (count + columns_ - 1) / columns_;
  const int caption_height = QFontMetrics(Widget()->font()).height();
  const int area_height = std::max(rows, Height() - caption_height - kBottomMargin);
  const int row_height = area_height / rows;
  const int top = caption_height + (area_height % rows) / 2;
  const int column_width = std::max(1, (Width() - kSideMargin - kRightMargin) / columns_);
  for (int i = 0; i < count; ++i) {
    const int column = i / rows;
    const int row = i % rows;
    buttons_[i]->setGeometry(kSideMargin + column * column_width, top + row * row_height,
                             column_width, row_height);
  }
}

}  // namespace vcl
