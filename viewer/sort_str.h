// SPDX-License-Identifier: MIT
// The catalogue's list: a string list that sorts its lines in the order chosen in the window's
// "Сортировка" group. Every key is cut from the fixed columns of a catalogue line.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/vcl/strings.h"
#include "viewer/catalogue.h"

namespace viewer {

// Negative when line i belongs before line j, positive after, 0 either way or for an index
// outside the list.
int CompareStart(vcl::TStringList& list, int i, int j);
int CompareEnd(vcl::TStringList& list, int i, int j);
int CompareChannel(vcl::TStringList& list, int i, int j);
int CompareSize(vcl::TStringList& list, int i, int j);

class TSortStr : public vcl::TStringList {
 public:
  // `sort_order` tells the selected item of the sort group when Sort runs (-1: none).
  explicit TSortStr(std::function<int()> sort_order) : sort_order_(std::move(sort_order)) {}

  void Sort() override;

 private:
  std::function<int()> sort_order_;
};

}  // namespace viewer
