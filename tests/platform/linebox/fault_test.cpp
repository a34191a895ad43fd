// SPDX-License-Identifier: MIT
// The box's faults as the port shows them, each from 1 s to 2 s of a call on line 1.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/platform/linebox/box_fixture.h"

namespace linebox_test {
namespace {

struct FaultCase {
  const char* fault;
  bool interrupts;    // IRQs go on during the fault
  bool status_moves;  // status bit 3 goes on changing
  bool samples;       // line 1's samples reach the reader
  bool sync;          // the interrupts' frames open with the sync pattern
};

class BoxFault : public BoxOnPort, public ::testing::WithParamInterface<FaultCase> {
 protected:
  // Interrupts, status changes and line-1 samples seen from now until `to_s`.
  struct Window {
    size_t irqs = 0;
    size_t synced = 0;
    size_t status_changes = 0;
    size_t samples = 0;
    bool all_filler = true;
    bool sync_pattern_anywhere = false;
  };
  Window Observe(double to_s) {
    size_t first_irq = irqs.size();
    size_t first_sample = line_samples[1].size();
    Window window;
    window.status_changes = StatusChanges(machine, int64_t(to_s * kSecondNs), 1'000'000).size();
    for (size_t i = first_irq; i < irqs.size(); ++i) {
      const std::vector<uint8_t>& bytes = irqs[i].bytes;
      ++window.irqs;
      window.synced += irqs[i].synced;
      for (size_t p = 4; p < bytes.size(); ++p) window.all_filler &= bytes[p] >= 8;
      for (size_t p = 0; p + 3 < bytes.size(); ++p) {
        window.sync_pattern_anywhere |=
            std::all_of(bytes.begin() + ptrdiff_t(p), bytes.begin() + ptrdiff_t(p + 4),
                        [](uint8_t b) { return b == 0xFF; });
      }
    }
    window.samples = line_samples[1].size() - first_sample;
    return window;
  }
};

TEST_P(BoxFault, ShowsOnThePortOnlyWhileItLasts) {
  const FaultCase& c = GetParam();
  PlugScript(std::string("0 1 4 tone:700\n1 box ") + c.fault + " 1\n");
  RunUntilSeconds(1.001);
  Window during = Observe(1.999);
  RunUntilSeconds(2.001);
  Window after = Observe(3);

  EXPECT_EQ(during.irqs > 500, c.interrupts);
  EXPECT_EQ(during.irqs == 0, !c.interrupts);
  EXPECT_EQ(during.status_changes >= 3, c.status_moves);
  EXPECT_EQ(during.status_changes == 0, !c.status_moves);
  EXPECT_EQ(during.samples > 7000, c.samples);
  EXPECT_EQ(during.samples == 0, !c.samples);
  if (c.interrupts) {
    EXPECT_EQ(during.synced == during.irqs, c.sync);
  }
  if (std::string(c.fault) == "garbage") {
    EXPECT_FALSE(during.sync_pattern_anywhere);
  }
  if (std::string(c.fault) == "filler") {
    EXPECT_TRUE(during.all_filler);
  }

  // Afterwards the box works again, and the call's clock ran on through the fault.
  EXPECT_GT(after.irqs, 500u);
  EXPECT_GE(after.status_changes, 3u);
  EXPECT_NEAR(double(after.samples), 7860, 30);
  if (!c.samples) {
    EXPECT_NEAR(double(line_samples[1].size()), 2 * 7860, 30);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, BoxFault,
                         ::testing::Values(FaultCase{"dead", false, false, false, false},
                                           FaultCase{"silent", false, true, false, false},
                                           FaultCase{"stuck", true, false, true, true},
                                           FaultCase{"garbage", true, true, false, false},
                                           FaultCase{"filler", true, true, false, true}),
                         [](const auto& info) { return std::string(info.param.fault); });

// The samples that a fault swallows are the ones that would have gone out meanwhile: the line's
// source keeps its own time.
TEST(BoxFaultTime, SamplesAfterADeadSpellAreThoseOfAnUnbrokenRun) {
  auto sent = [](const std::string& script) {
    pc::Machine machine;
    pc::MachineScope scope(machine);
    std::string error;
    linebox::LineBox box(machine, *linebox::ParseCallScript(script, "", error));
    box.RecordSentSamples(true);
    box.Start();
    machine.RunUntil(4 * kSecondNs);
    return box.SentSamples(2);
  };
  std::vector<uint8_t> unbroken = sent("0 2 3 speech:12\n");
  std::vector<uint8_t> broken = sent("0 2 3 speech:12\n1 box dead 0.5\n");
  ASSERT_EQ(unbroken.size(), 23'580u);
  const size_t lost = unbroken.size() - broken.size();
  EXPECT_NEAR(double(lost), 3930, 14);
  const size_t kept_before =
      size_t(std::mismatch(broken.begin(), broken.end(), unbroken.begin()).first - broken.begin());
  EXPECT_NEAR(double(kept_before), 7860, 14);
  EXPECT_TRUE(std::equal(broken.begin() + ptrdiff_t(kept_before), broken.end(),
                         unbroken.begin() + ptrdiff_t(kept_before + lost)));
}

}  // namespace
}  // namespace linebox_test
