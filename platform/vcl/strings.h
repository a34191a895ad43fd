// SPDX-License-Identifier: MIT
// Lists of text lines: TStrings is what a control's lines and a free-standing TStringList have
// in common, so a list box's lines can be replaced by a copy of a string list's (Assign).
// Texts are UTF-8.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vcl {

class EStringListError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

class TStrings {
 public:
  virtual ~TStrings() = default;

  virtual int Count() const = 0;
  // Index 0..Count()-1; any other raises EStringListError (the index out of bounds, in Russian).
  virtual std::string Get(int index) const = 0;
  virtual void Put(int index, const std::string& text) = 0;
  virtual void Insert(int index, const std::string& text) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  // Returns the index the line went to.
  virtual int Add(const std::string& text);
  // Replaces every line with those of `source`.
  virtual void Assign(const TStrings& source);
  // Case-insensitive (as Windows' AnsiCompareText); -1 when absent.
  virtual int IndexOf(const std::string& text) const;

  std::string operator[](int index) const { return Get(index); }
  std::vector<std::string> Lines() const;

 protected:
  void CheckIndex(int index, int count) const;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
// Negative: line `index1` belongs before line `index2`; positive: after; 0: either way.
using TStringListSortCompare = std::function<int(TStringList& list, int index1, int index2)>;

// Case-insensitive comparison of two texts, the default order of a sorted list.
int CompareText(const std::string& a, const std::string& b);

class TStringList : public TStrings {
 public:
  TStringList() = default;
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  int Count() const override { return static_cast<int>(lines_.size()); }
  std::string Get(int index) const override;
  // A sorted list takes no Put or Insert at a chosen place (EStringListError), as Windows' does.
  void Put(int index, const std::string& text) override;
  void Insert(int index, const std::string& text) override;
  void Delete(int index) override;
  void Clear() override;
  // A sorted list puts the line where CompareText orders it, minding Duplicates.
  int Add(const std::string& text) override;
  void Exchange(int index1, int index2);

  // Orders the list with CompareText; derived lists may order it their own way.
  virtual void Sort();
  // A quicksort over the indexes: not stable, so lines that compare equal end up in no defined
  // order. `compare` sees the list as it is being rearranged. Lists of fewer than two lines are
  // not touched.
  void CustomSort(const TStringListSortCompare& compare);

  bool Sorted() const { return sorted_; }
  // Turning Sorted on runs Sort once.
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
  // Binary search of a sorted list: true when `text` is there; `index` is its place (or the
  // place it would go to).
  bool Find(const std::string& text, int& index) const;

 private:
  void QuickSort(int left, int right, const TStringListSortCompare& compare);

  std::vector<std::string> lines_;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
};

}  // namespace vcl
