// SPDX-License-Identifier: MIT
// LINEBOX=demo as a recorder sees it through the port over more than one cycle.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/platform/linebox/box_fixture.h"

namespace linebox_test {
namespace {

struct SeenCall {
  int line;
  double start_s;
  double end_s;
  size_t first_sample;  // in line_samples[line]
  size_t samples;
};

class DemoBox : public BoxOnPort {
 protected:
  // Calls as runs of frames that carry samples of a line.
  std::vector<SeenCall> Calls() const {
    std::vector<SeenCall> calls;
    for (int line = 1; line <= 8; ++line) {
      size_t taken = 0;
      bool open = false;
      for (const Irq& irq : irqs) {
        uint8_t count = irq.line_counts[size_t(line)];
        if (count && !open) calls.push_back({line, irq.time_ns / 1e9, 0, taken, 0});
        if (count) {
          calls.back().end_s = irq.time_ns / 1e9;
          calls.back().samples += count;
        }
        open = count != 0;
        taken += count;
      }
    }
    return calls;
  }
};

TEST_F(DemoBox, CycleOfOverlappingSpeechCallsRepeatsEveryThreeMinutes) {
  std::string error;
  auto program = linebox::ParseSetting("demo", error);
  ASSERT_TRUE(program) << error;
  keep_bytes = false;
  Plug(*program);
  RunUntilSeconds(186);
  std::vector<SeenCall> calls = Calls();

  std::vector<SeenCall> first_cycle;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(first_cycle),
               [](const SeenCall& c) { return c.start_s < 180; });
  std::vector<int> calls_per_line(9);
  for (const SeenCall& call : first_cycle) {
    ++calls_per_line[size_t(call.line)];
    EXPECT_GE(call.end_s - call.start_s, 9.99) << call.line;
    EXPECT_LE(call.end_s - call.start_s, 40) << call.line;
    EXPECT_EQ(call.samples % 7860, 0u) << "calls last whole seconds";
  }
  EXPECT_GE(
      std::count_if(calls_per_line.begin(), calls_per_line.end(), [](int n) { return n > 0; }), 6);
  EXPECT_EQ(std::count(calls_per_line.begin(), calls_per_line.end(), 2), 1);
  int most_at_once = 0;
  for (double t = 0; t < 180; t += 0.5) {
    int open = int(std::count_if(first_cycle.begin(), first_cycle.end(), [t](const SeenCall& c) {
      return c.start_s <= t && t <= c.end_s;
    }));
    most_at_once = std::max(most_at_once, open);
  }
  EXPECT_GE(most_at_once, 3);

  // The second cycle begins as the first did, sample for sample.
  const SeenCall& first = first_cycle.front();
  auto again = std::find_if(calls.begin(), calls.end(), [&](const SeenCall& c) {
    return c.line == first.line && c.start_s >= 180;
  });
  ASSERT_NE(again, calls.end());
  EXPECT_NEAR(again->start_s - first.start_s, 180, 0.002);
  const std::vector<uint8_t>& line = line_samples[size_t(first.line)];
  ASSERT_GE(again->samples, 7860u);
  EXPECT_TRUE(std::equal(line.begin() + ptrdiff_t(again->first_sample),
                         line.begin() + ptrdiff_t(again->first_sample + 7860),
                         line.begin() + ptrdiff_t(first.first_sample)));

  // Speech: loud syllables, and pauses at the quiet level shorter than half a second.
  for (const SeenCall& call : first_cycle) {
    size_t loud = 0;
    size_t pause = 0;
    size_t longest_pause = 0;
    for (size_t i = call.first_sample; i < call.first_sample + call.samples; ++i) {
      int level = std::abs(int(line_samples[size_t(call.line)][i]) - 128);
      loud += level >= 10;
      pause = level <= 2 ? pause + 1 : 0;
      longest_pause = std::max(longest_pause, pause);
    }
    EXPECT_GT(double(loud) / double(call.samples), 0.25) << call.line;
    EXPECT_LT(longest_pause, 3930u) << call.line;
  }
}

}  // namespace
}  // namespace linebox_test
