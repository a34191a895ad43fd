// SPDX-License-Identifier: MIT
#include "viewer/sort_str.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace viewer {
namespace {

constexpr size_t kStartColumn = 4;
constexpr size_t kEndColumn = 23;
constexpr size_t kSizeColumn = 41;
constexpr size_t kSizeWidth = 15;

std::string_view Piece(std::string_view line, size_t position, size_t count) {
  if (position - 1 >= line.size()) return {};
  return line.substr(position - 1, count);
}

char Upper(char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch; }

int CompareAsText(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t k = 0; k < common; ++k) {
    int diff = int(uint8_t(Upper(a[k]))) - int(uint8_t(Upper(b[k])));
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

// The size column as a whole decimal number; anything else reads as 0.
int64_t SizeOf(std::string_view line) {
  std::string_view field = Piece(line, kSizeColumn, kSizeWidth);
  size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0;
  field = field.substr(first, field.find_last_not_of(' ') - first + 1);
  int64_t value = 0;
  for (char ch : field) {
    if (ch < '0' || ch > '9' || value > INT64_MAX / 10 - 9) return 0;
    value = value * 10 + (ch - '0');
  }
  return value;
}

}  // namespace

std::string DateTimeSortKey(std::string_view line, size_t position) {
  std::string key;
  key += Piece(line, position + 6, 2);
  key += Piece(line, position + 3, 2);
  key += Piece(line, position, 2);
  key += Piece(line, position + 9, 8);
  return key;
}

int CompareStart(vcl::TStringList& list, int i, int j) {
  return CompareKeys(list, i, j,
                     [](const std::string& line) { return DateTimeSortKey(line, kStartColumn); });
}

int CompareEnd(vcl::TStringList& list, int i, int j) {
  return CompareKeys(list, i, j, [](const std::string& line) {
    return DateTimeSortKey(line, kEndColumn) + DateTimeSortKey(line, kStartColumn);
  });
}

int CompareChannel(vcl::TStringList& list, int i, int j) {
  return CompareKeys(list, i, j, [](const std::string& line) {
    return std::string(Piece(line, 1, 1)) + DateTimeSortKey(line, kStartColumn);
  });
}

int CompareSize(vcl::TStringList& list, int i, int j) {
  if (!InList(list, i, j)) return 0;
  int64_t a = SizeOf(list.Get(i));
  int64_t b = SizeOf(list.Get(j));
  return a > b ? -1 : a < b ? 1 : 0;
}

// The order is the one the comparisons above give, reached by sorting each line's key once:
// the base list's quicksort asks for two copied lines and two fresh keys per comparison, which
// costs seconds on a catalogue of 100,000 recordings that is sorted again after every channel.
void TSortStr::Sort() {
  int order = sort_order_ ? sort_order_() : -1;
  if (order < kByStart || order > kBySize || Count() < 2) return;
  const int count = Count();
  std::vector<std::string> keys(static_cast<size_t>(count));
  std::vector<int64_t> sizes(order == kBySize ? size_t(count) : 0);
  for (int i = 0; i < count; ++i) {
    std::string line = Get(i);
    switch (order) {
      case kByStart:
        keys[size_t(i)] = DateTimeSortKey(line, kStartColumn);
        break;
      case kByEnd:
        keys[size_t(i)] = DateTimeSortKey(line, kEndColumn) + DateTimeSortKey(line, kStartColumn);
        break;
      case kByChannel:
        keys[size_t(i)] = std::string(Piece(line, 1, 1)) + DateTimeSortKey(line, kStartColumn);
        break;
      case kBySize:
        sizes[size_t(i)] = SizeOf(line);
        break;
    }
  }
  std::vector<int> by_key(static_cast<size_t>(count));
  std::iota(by_key.begin(), by_key.end(), 0);
  if (order == kBySize) {
    std::sort(by_key.begin(), by_key.end(),
              [&](int a, int b) { return sizes[size_t(a)] > sizes[size_t(b)]; });
  } else {
    // With the letters in capitals, comparing as text is comparing the bytes.
    for (std::string& key : keys) {
      for (char& ch : key) ch = Upper(ch);
    }
    std::sort(by_key.begin(), by_key.end(),
              [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
  }
  // Line by_key[k] goes to place k: follow each cycle of the permutation with exchanges.
  std::vector<bool> placed(static_cast<size_t>(count), false);
  for (int start = 0; start < count; ++start) {
    if (placed[size_t(start)]) continue;
    int place = start;
    while (by_key[size_t(place)] != start) {
      Exchange(place, by_key[size_t(place)]);
      placed[size_t(place)] = true;
      place = by_key[size_t(place)];
    }
    placed[size_t(place)] = true;
  }
}

}  // namespace viewer
