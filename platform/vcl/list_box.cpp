// SPDX-License-Identifier: MIT
#include "platform/vcl/list_box.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <vector>

#include "platform/vcl/private/dispatch.h"
#include "platform/vcl/private/error_texts.h"

namespace vcl {

class TListBox::LineDelegate : public QStyledItemDelegate {
 public:
  LineDelegate(const TListBox& box, QObject* parent) : QStyledItemDelegate(parent), box_(box) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (box_.item_height_ > 0) size.setHeight(box_.item_height_);
    return size;
  }

 private:
  const TListBox& box_;
};

// Windows' list box reports a click when the left button goes up after a press on it, and a
// double click at the second press; the second release then says nothing more. The right
// button neither selects nor clicks. Shift without Ctrl selects from the anchor to the line
// and nothing else, where Qt would keep the lines chosen with Ctrl before.
class TListBox::ListWidget : public QListWidget {
 public:
  ListWidget(TListBox& box, QWidget* parent) : QListWidget(parent), box_(box) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    left_pressed_ = true;
    after_double_click_ = false;
    DropOthersOnShift(event->modifiers());
    QListWidget::mousePressEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    QListWidget::mouseReleaseEvent(event);
    const bool click = left_pressed_ && !after_double_click_;
    left_pressed_ = false;
    after_double_click_ = false;
    if (click) detail::Fire(box_.OnClick);
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    QListWidget::mouseDoubleClickEvent(event);
    left_pressed_ = true;
    after_double_click_ = true;
    detail::Fire(box_.OnDblClick);
  }

  void keyPressEvent(QKeyEvent* event) override {
    const auto before = Snapshot();
    if (MovesCaret(event->key())) DropOthersOnShift(event->modifiers());
    QListWidget::keyPressEvent(event);
    if (Snapshot() != before) detail::Fire(box_.OnClick);
  }

 private:
  static bool MovesCaret(int key) {
    switch (key) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Home:
      case Qt::Key_End:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        return true;
      default:
        return false;
    }
  }

  void DropOthersOnShift(Qt::KeyboardModifiers modifiers) {
    if (selectionMode() == ExtendedSelection && (modifiers & Qt::ShiftModifier) &&
        !(modifiers & Qt::ControlModifier))
      selectionModel()->clearSelection();
  }

  std::vector<int> Snapshot() const {
    std::vector<int> rows{currentRow()};
    for (int row = 0; row < count(); ++row)
      if (item(row)->isSelected()) rows.push_back(row);
    return rows;
  }

  TListBox& box_;
  bool left_pressed_ = false;
  bool after_double_click_ = false;
};

int TListBox::Lines::Count() const { return box_.List()->count(); }

std::string TListBox::Lines::Get(int index) const {
  CheckIndex(index, Count());
  return box_.List()->item(index)->text().toStdString();
}

void TListBox::Lines::Put(int index, const std::string& text) {
  CheckIndex(index, Count());
  box_.List()->item(index)->setText(QString::fromStdString(text));
}

void TListBox::Lines::Insert(int index, const std::string& text) {
  CheckIndex(index, Count() + 1);
  box_.List()->insertItem(index, QString::fromStdString(text));
}

void TListBox::Lines::Delete(int index) {
  CheckIndex(index, Count());
  delete box_.List()->takeItem(index);
}

void TListBox::Lines::Clear() { box_.List()->clear(); }

void TListBox::Lines::Assign(const TStrings& source) {
  if (&source == this) return;
  QStringList lines;
  lines.reserve(source.Count());
  for (int i = 0; i < source.Count(); ++i) lines.push_back(QString::fromStdString(source.Get(i)));
  QListWidget* list = box_.List();
  list->clear();
  list->addItems(lines);
}

TListBox::TListBox(TWinControl* parent)
    : TWinControl(parent, new ListWidget(*this, ParentWidget(parent)), true) {
  QListWidget* list = List();
  list->setItemDelegate(new LineDelegate(*this, list));
  list->setFocusPolicy(Qt::StrongFocus);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setTextElideMode(Qt::ElideNone);
  list->setWordWrap(false);
  list->setUniformItemSizes(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setDragEnabled(false);
  list->setContextMenuPolicy(Qt::NoContextMenu);
  ApplySelectionMode();
}

TListBox::~TListBox() = default;

QListWidget* TListBox::List() const { return static_cast<QListWidget*>(Widget()); }

void TListBox::ApplySelectionMode() {
  if (!multi_select_) {
    List()->setSelectionMode(QAbstractItemView::SingleSelection);
  } else if (extended_select_) {
    List()->setSelectionMode(QAbstractItemView::ExtendedSelection);
  } else {
    List()->setSelectionMode(QAbstractItemView::MultiSelection);
  }
}

void TListBox::SetMultiSelect(bool multi_select) {
  multi_select_ = multi_select;
  ApplySelectionMode();
}

void TListBox::SetExtendedSelect(bool extended_select) {
  extended_select_ = extended_select;
  ApplySelectionMode();
}

int TListBox::ItemIndex() const {
  QListWidget* list = List();
  if (multi_select_) return list->currentRow();
  const auto selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.front());
}

void TListBox::SetItemIndex(int index) {
  QListWidget* list = List();
  if (index < 0 || index >= list->count()) {
    if (!multi_select_) list->clearSelection();
    list->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
    return;
  }
  list->setCurrentRow(
      index, multi_select_ ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
}

bool TListBox::Selected(int index) const {
  if (index < 0 || index >= List()->count())
    throw EStringListError(detail::ListIndexOutOfBounds(index));
  return List()->item(index)->isSelected();
}

void TListBox::SetSelected(int index, bool selected) {
  if (index < 0 || index >= List()->count())
    throw EStringListError(detail::ListIndexOutOfBounds(index));
  if (!multi_select_ && selected) {
    SetItemIndex(index);
    return;
  }
  List()->item(index)->setSelected(selected);
}

int TListBox::SelCount() const { return static_cast<int>(List()->selectedItems().size()); }

void TListBox::SetItemHeight(int height) {
  item_height_ = std::max(0, height);
  List()->doItemsLayout();
}

int TListBox::TopIndex() const {
  const QModelIndex top = List()->indexAt(QPoint(1, 1));
  return top.isValid() ? top.row() : 0;
}

void TListBox::SetTopIndex(int index) {
  if (QListWidgetItem* item = List()->item(index))
    List()->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

}  // namespace vcl
