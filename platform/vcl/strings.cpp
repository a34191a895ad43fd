// SPDX-License-Identifier: MIT
#include "platform/vcl/strings.h"

#include <QString>
#include <utility>

#include "platform/vcl/private/error_texts.h"

namespace vcl {

int CompareText(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
}

void TStrings::CheckIndex(int index, int count) const {
  if (index < 0 || index >= count) throw EStringListError(detail::ListIndexOutOfBounds(index));
}

int TStrings::Add(const std::string& text) {
  const int index = Count();
  Insert(index, text);
  return index;
}

void TStrings::Assign(const TStrings& source) {
  if (&source == this) return;
  Clear();
  for (int i = 0; i < source.Count(); ++i) Add(source.Get(i));
}

int TStrings::IndexOf(const std::string& text) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareText(Get(i), text) == 0) return i;
  return -1;
}

std::vector<std::string> TStrings::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(Count());
  for (int i = 0; i < Count(); ++i) lines.push_back(Get(i));
  return lines;
}

std::string TStringList::Get(int index) const {
  CheckIndex(index, Count());
  return lines_[index];
}

void TStringList::Put(int index, const std::string& text) {
  if (sorted_) throw EStringListError(detail::kSortedListOperation);
  CheckIndex(index, Count());
  lines_[index] = text;
}

void TStringList::Insert(int index, const std::string& text) {
  if (sorted_) throw EStringListError(detail::kSortedListOperation);
  CheckIndex(index, Count() + 1);
  lines_.insert(lines_.begin() + index, text);
}

void TStringList::Delete(int index) {
  CheckIndex(index, Count());
  lines_.erase(lines_.begin() + index);
}

void TStringList::Clear() { lines_.clear(); }

int TStringList::Add(const std::string& text) {
  if (!sorted_) {
    lines_.push_back(text);
    return Count() - 1;
  }
  int index = 0;
  if (Find(text, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) throw EStringListError(detail::kDuplicateString);
  }
  lines_.insert(lines_.begin() + index, text);
  return index;
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1, Count());
  CheckIndex(index2, Count());
  std::swap(lines_[index1], lines_[index2]);
}

bool TStringList::Find(const std::string& text, int& index) const {
  int low = 0;
  int high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const int order = CompareText(lines_[middle], text);
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (order == 0) {
        found = true;
        if (duplicates_ != dupAccept) low = middle;
      }
    }
  }
  index = low;
  return found;
}

void TStringList::Sort() {
  CustomSort(
      [](TStringList& list, int i, int j) { return CompareText(list.lines_[i], list.lines_[j]); });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
  if (Count() > 1) QuickSort(0, Count() - 1, compare);
}

// Hoare's partition around the middle line; the pivot is followed by its index as lines are
// exchanged, because the comparison is given indexes, not texts. The smaller part is sorted by
// recursion and the larger by the loop, which bounds the depth by log2 of the count. The scans
// are also held inside the range, so a comparison that contradicts itself cannot run off it.
void TStringList::QuickSort(int left, int right, const TStringListSortCompare& compare) {
  while (left < right) {
    int i = left;
    int j = right;
    int pivot = left + (right - left) / 2;
    while (i <= j) {
      while (i < right && compare(*this, i, pivot) < 0) ++i;
      while (j > left && compare(*this, j, pivot) > 0) --j;
      if (i > j) break;
      if (i != j) {
        std::swap(lines_[i], lines_[j]);
        if (pivot == i) {
          pivot = j;
        } else if (pivot == j) {
          pivot = i;
        }
      }
      ++i;
      --j;
    }
    if (j - left < right - i) {
      if (left < j) QuickSort(left, j, compare);
      left = i;
    } else {
      if (i < right) QuickSort(i, right, compare);
      right = j;
    }
  }
}

void TStringList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  if (sorted) Sort();
  sorted_ = sorted;
}

}  // namespace vcl
