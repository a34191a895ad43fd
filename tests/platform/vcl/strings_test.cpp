// SPDX-License-Identifier: MIT
#include "platform/vcl/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using vcl::TStringList;

void Fill(TStringList& list, const std::vector<std::string>& lines) {
  list.Clear();
  for (const auto& line : lines) list.Add(line);
}

int ByNumber(TStringList& list, int i, int j) {
  const int a = std::stoi(list.Get(i));
  const int b = std::stoi(list.Get(j));
  return a < b ? -1 : (a > b ? 1 : 0);
}

TEST(StringListTest, CustomSortOrdersByTheComparisonOfIndexes) {
  std::mt19937 random(7);
  for (int count : {2, 3, 17, 1000}) {
    TStringList list;
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) {
      numbers.push_back(static_cast<int>(random() % 50));
      list.Add(std::to_string(numbers.back()));
    }
    list.CustomSort(ByNumber);
    std::sort(numbers.begin(), numbers.end());
    ASSERT_EQ(list.Count(), count);
    for (int i = 0; i < count; ++i) EXPECT_EQ(list.Get(i), std::to_string(numbers[i])) << i;
  }
}

TEST(StringListTest, CustomSortIsNotStable) {
  // Three lines of one key: the partition exchanges the outer two, as a quicksort does.
  TStringList list;
  Fill(list, {"1 a", "1 b", "1 c"});
  list.CustomSort(ByNumber);
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"1 c", "1 b", "1 a"}));
}

TEST(StringListTest, CustomSortLeavesShortListsAlone) {
  TStringList list;
  int calls = 0;
  auto counting = [&calls](TStringList&, int, int) { return ++calls, 0; };
  list.CustomSort(counting);
  list.Add("x");
  list.CustomSort(counting);
  EXPECT_EQ(calls, 0);
}

TEST(StringListTest, ContradictoryComparisonStaysInsideTheList) {
  TStringList list;
  Fill(list, {"3", "1", "2", "5", "4"});
  // Claims every line belongs before every other one, as a broken key reader might.
  list.CustomSort([](TStringList& l, int i, int j) {
    EXPECT_TRUE(i >= 0 && i < l.Count() && j >= 0 && j < l.Count());
    return -1;
  });
  std::vector<std::string> lines = list.Lines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST(StringListTest, SortIgnoresCaseIncludingCyrillic) {
  TStringList list;
  Fill(list, {"бета", "Альфа", "b", "A", "Гамма"});
  list.Sort();
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"A", "b", "Альфа", "бета", "Гамма"}));
}

// A list that orders itself its own way, as a catalogue list with its own Sort does.
class ReverseList : public TStringList {
 public:
  void Sort() override {
    ++sorts;
    CustomSort([](TStringList& l, int i, int j) { return vcl::CompareText(l.Get(j), l.Get(i)); });
  }
  int sorts = 0;
};

TEST(StringListTest, TurningSortedOnRunsTheListsOwnSortOnce) {
  ReverseList list;
  Fill(list, {"a", "c", "b"});
  list.SetSorted(true);
  list.SetSorted(true);
  EXPECT_EQ(list.sorts, 1);
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"c", "b", "a"}));
  list.SetSorted(false);
  list.Add("d");
  EXPECT_EQ(list.Get(3), "d");
  EXPECT_EQ(list.sorts, 1);
}

TEST(StringListTest, SortedListAddsInOrderAndRefusesPlacedLines) {
  TStringList list;
  list.SetSorted(true);
  for (const char* line : {"m", "c", "x", "C", "a"}) list.Add(line);
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"a", "c", "m", "x"}));  // "C" duplicates "c"
  EXPECT_THROW(list.Insert(0, "z"), vcl::EStringListError);
  EXPECT_THROW(list.Put(0, "z"), vcl::EStringListError);
  list.SetDuplicates(vcl::dupAccept);
  list.Add("M");
  EXPECT_EQ(list.Count(), 5);
  int index = -1;
  EXPECT_TRUE(list.Find("X", index));
  EXPECT_EQ(index, 4);
  EXPECT_FALSE(list.Find("b", index));
  EXPECT_EQ(index, 1);
}

TEST(StringListTest, IndexesOutsideTheListRaise) {
  TStringList list;
  Fill(list, {"a"});
  EXPECT_THROW(list.Get(1), vcl::EStringListError);
  EXPECT_THROW(list.Get(-1), vcl::EStringListError);
  EXPECT_THROW(list.Delete(1), vcl::EStringListError);
  EXPECT_THROW(list.Exchange(0, 1), vcl::EStringListError);
  EXPECT_NO_THROW(list.Insert(1, "b"));
  EXPECT_EQ(list.IndexOf("B"), 1);
  EXPECT_EQ(list.IndexOf("c"), -1);
}

}  // namespace
