// SPDX-License-Identifier: MIT
#include "viewer/sort_str.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

#include "viewer/catalogue_entry.h"

namespace viewer {
namespace {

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
  std::string_view field = Piece(line, kLineSizeKeyColumn, kLineSizeKeyWidth);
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
    return std::string(Piece(line, kLineChannelColumn, 1)) +
           DateTimeSortKey(line, kLineStartColumn);
  });
}

int CompareSize(vcl::TStringList& list, int i, int j) {
  if (!InList(list, i, j)) return 0;
  int64_t a = SizeOf(list.Get(i));
  int64_t b = SizeOf(list.Get(j));
  return a > b ? -1 : a < b ? 1 : 0;
}

namespace {

// A line's key for the text orders, cut once per sort: at most two date-time keys, with the
// letters in capitals so that comparing as text is comparing the bytes.
class TextKey {
 public:
  void Append(std::string_view piece) {
    for (char ch : piece) text_[size_++] = Upper(ch);
  }
  void AppendDateTime(std::string_view line, size_t position) {
    Append(Piece(line, position + 6, 2));
    Append(Piece(line, position + 3, 2));
    Append(Piece(line, position, 2));
    Append(Piece(line, position + 9, 8));
  }
  bool operator<(const TextKey& other) const { return View() < other.View(); }

 private:
  std::string_view View() const { return {text_.data(), size_}; }
  std::array<char, 28> text_;  // only the first size_ are ever read
  size_t size_ = 0;
};

TextKey TextKeyOf(std::string_view line, int order) {
  TextKey key;
  if (order == kByEnd) key.AppendDateTime(line, kLineEndColumn);
  if (order == kByChannel) key.Append(Piece(line, kLineChannelColumn, 1));
  key.AppendDateTime(line, kLineStartColumn);
  return key;
}

// The places of the lines in order. A build sorts the catalogue again after each channel, with
// the lines of the channels before already in order: only the lines past the ordered beginning
// are sorted, then merged with it.
template <class Key, class Before>
std::vector<int> OrderOf(const std::vector<Key>& keys, Before before) {
  std::vector<int> by_key(keys.size());
  std::iota(by_key.begin(), by_key.end(), 0);
  auto less = [&](int a, int b) { return before(keys[size_t(a)], keys[size_t(b)]); };
  auto ordered = std::is_sorted_until(by_key.begin(), by_key.end(), less);
  std::sort(ordered, by_key.end(), less);
  std::inplace_merge(by_key.begin(), ordered, by_key.end(), less);
  return by_key;
}

}  // namespace

// The order is the one the comparisons above give, reached by sorting each line's key once:
// the base list's quicksort asks for two copied lines and two fresh keys per comparison, which
// costs seconds on a catalogue of 100,000 recordings that is sorted again after every channel.
void TSortStr::Sort() {
  int order = sort_order_ ? sort_order_() : -1;
  if (order < kByStart || order > kBySize || Count() < 2) return;
  const int count = Count();
  std::vector<int> by_key;
  if (order == kBySize) {
    std::vector<int64_t> sizes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) sizes[size_t(i)] = SizeOf(Get(i));
    by_key = OrderOf(sizes, std::greater<int64_t>());
  } else {
    std::vector<TextKey> keys;
    keys.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) keys.push_back(TextKeyOf(Get(i), order));
    by_key = OrderOf(keys, std::less<TextKey>());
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
