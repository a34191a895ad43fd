// SPDX-License-Identifier: MIT
#include "platform/vcl/directory_list_box.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "platform/host/ascii.h"
#include "platform/vcl/private/dispatch.h"
#include "platform/vcl/private/windows_paths.h"

namespace vcl {
namespace {

constexpr int kIndentPixels = 7;  // one level of the tree, as Windows indents it
constexpr int kIconPixels = 16;
constexpr int kGap = 2;
constexpr int kLevelRole = Qt::UserRole;
constexpr int kOpenRole = Qt::UserRole + 1;
constexpr char kSeparator = '\\';

std::string Root(char drive) { return std::string(1, drive) + ":\\"; }

}  // namespace

// Each line: the indent of its level, a folder (open on the way to the shown directory, closed
// below it; a drive for the root), the name; only the name is highlighted when selected.
class TDirectoryListBox::LineDelegate : public QStyledItemDelegate {
 public:
  LineDelegate(const TDirectoryListBox& box, QObject* parent)
      : QStyledItemDelegate(parent), box_(box) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(box_.item_height_ > 0 ? box_.item_height_
                                         : std::max(kIconPixels, option.fontMetrics.height()));
    return size;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const int level = index.data(kLevelRole).toInt();
    const bool open = index.data(kOpenRole).toBool();
    const QWidget* widget = option.widget;
    QStyle* style = widget->style();
    const QIcon icon = style->standardIcon(level == 0 ? QStyle::SP_DriveHDIcon
                                           : open     ? QStyle::SP_DirOpenIcon
                                                      : QStyle::SP_DirClosedIcon);
    QRect rect = option.rect;
    rect.setLeft(rect.left() + kGap + level * kIndentPixels);
    const QRect icon_rect(rect.left(), rect.top() + (rect.height() - kIconPixels) / 2, kIconPixels,
                          kIconPixels);
    icon.paint(painter, icon_rect);
    const QString text = index.data(Qt::DisplayRole).toString();
    QRect text_rect(icon_rect.right() + 1 + kGap, rect.top(),
                    option.fontMetrics.horizontalAdvance(text) + 2 * kGap, rect.height());
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) painter->fillRect(text_rect, option.palette.color(QPalette::Highlight));
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(text_rect.adjusted(kGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    if (selected && (option.state & QStyle::State_HasFocus)) {
      QStyleOptionFocusRect focus;
      focus.QStyleOption::operator=(option);
      focus.rect = text_rect;
      style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
  }

 private:
  const TDirectoryListBox& box_;
};

class TDirectoryListBox::TreeWidget : public QListWidget {
 public:
  TreeWidget(TDirectoryListBox& box, QWidget* parent) : QListWidget(parent), box_(box) {}

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) box_.Activate(index.row());
  }

  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRow() >= 0) {
      box_.Activate(currentRow());
      return;
    }
    QListWidget::keyPressEvent(event);
  }

 private:
  TDirectoryListBox& box_;
};

TDirectoryListBox::TDirectoryListBox(TWinControl* parent)
    : TWinControl(parent, new TreeWidget(*this, ParentWidget(parent)), true) {
  QListWidget* list = List();
  list->setItemDelegate(new LineDelegate(*this, list));
  list->setFocusPolicy(Qt::StrongFocus);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setUniformItemSizes(true);
  list->setContextMenuPolicy(Qt::NoContextMenu);
  directory_ = CurrentDirectory();
  Fill();
}

TDirectoryListBox::~TDirectoryListBox() = default;

QListWidget* TDirectoryListBox::List() const { return static_cast<QListWidget*>(Widget()); }

void TDirectoryListBox::SetDirectory(const std::string& directory) {
  const std::string full = FullDirectoryPath(directory);
  if (!DirectoryExists(full)) RaiseMissingDirectory(full);
  if (host::SameIgnoringAsciiCase(full, directory_)) return;
  directory_ = full;
  Fill();
  detail::Fire(OnChange);
}

void TDirectoryListBox::SetDrive(char drive) {
  drive = host::AsciiUpper(drive);
  if (drive == Drive()) return;
  SetDirectory(CurrentDirectoryOf(drive));
}

void TDirectoryListBox::SetItemHeight(int height) {
  item_height_ = std::max(0, height);
  List()->doItemsLayout();
}

void TDirectoryListBox::Update() { Fill(); }

void TDirectoryListBox::Activate(int row) {
  if (row < 0 || row >= static_cast<int>(lines_.size())) return;
  const std::string path = lines_[row].path;
  detail::Guarded([this, &path] { SetDirectory(path); });
}

void TDirectoryListBox::Fill() {
  lines_.clear();
  if (directory_.size() >= 3) {
    std::string path = Root(directory_.front());
    std::string shown = path;
    shown.front() = host::AsciiLower(shown.front());
    lines_.push_back({path, shown, 0, true});
    size_t start = 3;
    while (start < directory_.size()) {
      size_t end = directory_.find(kSeparator, start);
      if (end == std::string::npos) end = directory_.size();
      const std::string name = directory_.substr(start, end - start);
      path = directory_.substr(0, end);
      lines_.push_back({path, name, static_cast<int>(lines_.size()), true});
      start = end + 1;
    }
  }
  const int current_row = static_cast<int>(lines_.size()) - 1;
  const int below = current_row + 1;
  const std::string prefix =
      directory_.empty() || directory_.back() == kSeparator ? directory_ : directory_ + kSeparator;
  if (!directory_.empty()) {
    for (const std::string& name : Subdirectories(directory_))
      lines_.push_back({prefix + name, name, below, false});
  }
  QListWidget* list = List();
  list->clear();
  for (const Line& line : lines_) {
    auto* item = new QListWidgetItem(QString::fromStdString(line.name), list);
    item->setData(kLevelRole, line.level);
    item->setData(kOpenRole, line.open);
  }
  if (current_row >= 0) list->setCurrentRow(current_row);
}

}  // namespace vcl
