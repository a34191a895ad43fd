// SPDX-License-Identifier: MIT
// When a sound server has played out what a stream gave it.
#include "platform/mci/private/playout.h"

#include <gtest/gtest.h>

namespace {

// 1000 bytes a second: a byte is a millisecond.
constexpr int64_t kBytesPerSecond = 1000;
constexpr int64_t kMs = 1'000'000;

TEST(PlayoutTest, HeardIsTheServersPlaybackTimeAndNeverMoreThanWasDelivered) {
  mci::Playout playout(kBytesPerSecond);
  EXPECT_EQ(playout.HeardNs(400'000, 500), 400 * kMs) << "what is queued is not heard yet";
  EXPECT_EQ(playout.HeardNs(700'000, 500), 500 * kMs);
  EXPECT_EQ(playout.HeardNs(-20, 500), 0);
}

TEST(PlayoutTest, EndOfTheStreamIsNotTheEndOfTheSound) {
  mci::Playout playout(kBytesPerSecond);
  EXPECT_FALSE(playout.AllHeard(0, 0)) << "the stream is still delivering";
  // The stream's last byte went out at 2 s with 1.9 s heard: a tenth is still in the server.
  playout.SourceEnded(2000 * kMs, 1'900'000, 2000);
  EXPECT_TRUE(playout.SourceHasEnded());
  EXPECT_FALSE(playout.AllHeard(2000 * kMs, 1'900'000));
  EXPECT_FALSE(playout.AllHeard(2090 * kMs, 1'999'999));
  EXPECT_TRUE(playout.AllHeard(2100 * kMs, 2'000'000));
}

TEST(PlayoutTest, ServerWhoseClockStopsShortIsBelievedOnceTheRestHadItsTimeAndAMargin) {
  mci::Playout playout(kBytesPerSecond);
  playout.SourceEnded(2000 * kMs, 1'900'000, 2000);
  EXPECT_FALSE(playout.AllHeard(2300 * kMs, 1'990'000));
  EXPECT_TRUE(playout.AllHeard(2400 * kMs, 1'990'000));
}

}  // namespace
