// SPDX-License-Identifier: MIT
#include "viewer/sort_str.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "viewer/catalogue_entry.h"

namespace viewer {
namespace {

int CompareAsText(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t k = 0; k < common; ++k) {
    int diff = int(uint8_t(UpperLatin(a[k]))) - int(uint8_t(UpperLatin(b[k])));
    if (diff != 0) return diff;
  }
  return int(a.size()) - int(b.size());
}

bool InList(const vcl::TStringList& list, int i, int j) {
  return i >= 0 && j >= 0 && i < list.Count() && j < list.Count();
}

template <class Key>
int CompareKeys(vcl::TStringList& list, int i, int j, Key key) {
  if (!InList(list, i, j)) return 0;
  return CompareAsText(key(list.Get(i)), key(list.Get(j)));
}

}  // namespace

int CompareStart(vcl::TStringList& list, int i, int j) {
  return CompareKeys(
      list, i, j, [](const std::string& line) { return DateTimeSortKey(line, kLineStartColumn); });
}

int CompareEnd(vcl::TStringList& list, int i, int j) {
  return CompareKeys(list, i, j, [](const std::string& line) {
    return DateTimeSortKey(line, kLineEndColumn) + DateTimeSortKey(line, kLineStartColumn);
  });
}

int CompareChannel(vcl::TStringList& list, int i, int j) {
  return CompareKeys(list, i, j, [](const std::string& line) {
    return std::string(LinePiece(line, kLineChannelColumn, 1)) +
           DateTimeSortKey(line, kLineStartColumn);
  });
}

int CompareSize(vcl::TStringList& list, int i, int j) {
  if (!InList(list, i, j)) return 0;
  int64_t a = SizeSortKey(list.Get(i));
  int64_t b = SizeSortKey(list.Get(j));
  return a > b ? -1 : a < b ? 1 : 0;
}

// The order is the catalogue's own, the one the comparisons above give.
void TSortStr::Sort() {
  int order = sort_order_ ? sort_order_() : -1;
  if (order < kByStart || order > kBySize || Count() < 2) return;
  const int count = Count();
  std::string held;  // each line is read once, while its key is cut
  std::vector<size_t> by_key = SortedLineOrder(
      size_t(count), [&](size_t i) -> std::string_view { return held = Get(int(i)); },
      SortOrder(order));
  // Line by_key[k] goes to place k: follow each cycle of the permutation with exchanges.
  std::vector<bool> placed(static_cast<size_t>(count), false);
  for (size_t start = 0; start < size_t(count); ++start) {
    if (placed[start]) continue;
    size_t place = start;
    while (by_key[place] != start) {
      Exchange(int(place), int(by_key[place]));
      placed[place] = true;
      place = by_key[place];
    }
    placed[place] = true;
  }
}

}  // namespace viewer
