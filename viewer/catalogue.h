// SPDX-License-Identifier: MIT
// The catalogue's lines without windows: every line in one block of text, so that a hundred
// thousand recordings cost their text and two numbers each, and the four orders of the window's
// "Сортировка" group. The window's list and the web page both take their lines from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

// The items of the sort group, in the window's order.
enum SortOrder : int { kByStart = 0, kByEnd = 1, kByChannel = 2, kBySize = 3 };

// The `count` characters of `line` from `position` (counted from 1), fewer at its end.
std::string_view LinePiece(std::string_view line, size_t position, size_t count);

// yymmddhh:nn:ss from a "dd.mm.yy hh:nn:ss" text starting at `position` (counted from 1).
std::string DateTimeSortKey(std::string_view line, size_t position);
// The size column, blanks cut at both ends, as a whole decimal number; anything else is 0.
int64_t SizeSortKey(std::string_view line);

// The places of `count` lines in `order` (line `result[k]` belongs at place k). A beginning
// that is already in order stays as it is and the rest is merged into it, as a build that sorts
// again after each channel needs. An order outside the four, or fewer than two lines, gives the
// lines as they stand. Lines of equal keys keep no defined order. The view `line(i)` gives need
// only last until the next call.
std::vector<size_t> SortedLineOrder(size_t count,
                                    const std::function<std::string_view(size_t)>& line,
                                    SortOrder order);

class Catalogue {
 public:
  void Add(std::string_view line);
  size_t Size() const { return lines_.size(); }
  std::string_view Line(size_t index) const;
  void Clear();
  // Orders the lines as the window's list shows them for the same lines and order; any other
  // value of `order` leaves them as they are.
  void Sort(SortOrder order);

 private:
  struct Span {
    size_t offset;
    size_t length;
  };
  std::string text_;
  std::vector<Span> lines_;
};

}  // namespace viewer
