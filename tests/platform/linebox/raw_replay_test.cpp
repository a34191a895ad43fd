// SPDX-License-Identifier: MIT
// LINEBOX=raw:FILE: captured or hand-made bytes, one 228-byte record per interrupt.
#include <gtest/gtest.h>

#include "tests/platform/linebox/box_fixture.h"
#include "tests/support/temp_folder.h"

namespace linebox_test {
namespace {

class RawReplay : public BoxOnPort {
 protected:
  void PlugRaw(const std::string& content) {
    std::string error;
    auto program = linebox::ParseSetting("raw:" + folder.Write("frames.raw", content), error);
    ASSERT_TRUE(program) << error;
    Plug(std::move(*program));
  }
  test_support::TempFolder folder;
};

TEST_F(RawReplay, RecordsGoOutOnePerInterruptThenTheBoxFallsQuiet) {
  std::string stream;
  for (int i = 0; i < 228 * 2 + 100; ++i) stream.push_back(char((i * 7 + 3) & 0xFF));
  reads_per_irq = 230;
  ASSERT_NO_FATAL_FAILURE(PlugRaw(stream));
  RunUntilSeconds(1.5);

  ASSERT_EQ(irqs.size(), 3u);
  for (size_t r = 0; r < 3; ++r) {
    EXPECT_NEAR(double(irqs[r].time_ns - box->FrameStartNs(int64_t(r))), 0, 5'000) << r;
    const size_t length = r < 2 ? 228 : 100;
    std::vector<uint8_t> expected(stream.begin() + ptrdiff_t(228 * r),
                                  stream.begin() + ptrdiff_t(228 * r + length));
    expected.resize(230, 0xFF);
    EXPECT_EQ(irqs[r].bytes, expected) << r;
  }
  // Quiet for good, but alive: status bit 3 keeps changing.
  auto changes = StatusChanges(machine, machine.NowNs() + kSecondNs, 1'000'000);
  EXPECT_EQ(irqs.size(), 3u);
  EXPECT_EQ(changes.size(), 4u);
  EXPECT_EQ(pc::In8(kEppData), 0xFF);
}

TEST_F(RawReplay, EmptyFileGivesNoInterruptsAtAll) {
  ASSERT_NO_FATAL_FAILURE(PlugRaw(""));
  RunUntilSeconds(1);
  EXPECT_TRUE(irqs.empty());
  EXPECT_EQ(box->FramesSent(), 0u);
}

}  // namespace
}  // namespace linebox_test
