// SPDX-License-Identifier: MIT
#include "platform/linebox/line_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/platform/linebox/box_fixture.h"

namespace linebox_test {
namespace {

bool IsFiller(uint8_t byte) { return byte >= 8 && byte != 0xFF; }

std::string AllLinesBusy(double from_s, double seconds) {
  std::string script;
  for (int line = 1; line <= 8; ++line) {
    script += std::to_string(from_s) + " " + std::to_string(line) + " " + std::to_string(seconds) +
              " noise:" + std::to_string(line) + "\n";
  }
  return script;
}

TEST_F(BoxOnPort, FramesComeAt561PerSecondWithoutDrift) {
  PlugScript("");
  const int64_t start_ns = box->FrameStartNs(0);
  RunUntilSeconds(10);
  // Frames start at k * 112 / 62880 s: 3930 frames are exactly 7 seconds.
  EXPECT_EQ(box->FrameStartNs(3930) - start_ns, 7 * kSecondNs);
  int64_t expected = 0;
  while (box->FrameStartNs(expected) <= 10 * kSecondNs) ++expected;
  EXPECT_EQ(expected, 5615);
  ASSERT_EQ(int64_t(irqs.size()), expected);
  EXPECT_EQ(box->FramesSent(), uint64_t(expected));
  for (size_t k = 0; k < irqs.size(); ++k) {
    int64_t late_ns = irqs[k].time_ns - box->FrameStartNs(int64_t(k));
    ASSERT_GE(late_ns, 0) << k;
    ASSERT_LE(late_ns, 5'000) << k;  // interrupt entry and a port cycle at most
  }
}

TEST_F(BoxOnPort, FrameIsSyncThen112PairsInLineOrder) {
  PlugScript(AllLinesBusy(0, 5));
  RunUntilSeconds(1);
  ASSERT_GT(irqs.size(), 500u);
  for (const Irq& irq : irqs) {
    ASSERT_EQ(irq.bytes.size(), 228u);
    ASSERT_TRUE(irq.synced);
    ASSERT_NE(irq.bytes[4], 0xFF);
    for (int i = 0; i < 112; ++i) ASSERT_EQ(irq.bytes[size_t(4 + 2 * i)], i % 8) << i;
  }
}

TEST_F(BoxOnPort, EachLineSends7860SamplesPerSecond) {
  PlugScript(AllLinesBusy(0, 10));
  RunUntilSeconds(11);
  for (int line = 1; line <= 8; ++line) {
    EXPECT_EQ(line_samples[line].size(), 78'600u) << line;
    EXPECT_EQ(line_samples[line], box->SentSamples(line)) << line;
  }
}

TEST_F(BoxOnPort, CallSendsItsDurationInSamplesWhereverItStartsInAFrame) {
  // Half a second is 3930 samples; the starts fall at different places inside a frame.
  PlugScript(
      "1 1 0.5 tone:400\n"
      "1.0003 2 0.5 tone:400\n"
      "1.0011 3 0.5 quiet\n"
      "2.00017 4 0.5 noise:9\n");
  RunUntilSeconds(3);
  for (int line = 1; line <= 4; ++line) EXPECT_EQ(line_samples[line].size(), 3930u) << line;
  EXPECT_TRUE(std::all_of(line_samples[3].begin(), line_samples[3].end(),
                          [](uint8_t s) { return s == 128; }));
}

TEST_F(BoxOnPort, IdleLinesSendVariedFillerAndNoSyncInsideAFrame) {
  PlugScript("1 3 1 noise:5\n");  // noise holds every byte value, 0xFF too
  RunUntilSeconds(2.5);
  std::set<uint8_t> filler_values;
  for (const Irq& irq : irqs) {
    const bool inside_call = irq.time_ns > 1'010'000'000 && irq.time_ns < 1'990'000'000;
    for (int i = 0; i < 112; ++i) {
      uint8_t channel = irq.bytes[4 + 2 * size_t(i)];
      uint8_t second = irq.bytes[5 + 2 * size_t(i)];
      if (channel == 2 && i % 8 == 2) continue;
      ASSERT_FALSE(inside_call && i % 8 == 2) << "line 3 missed a sample";
      ASSERT_TRUE(IsFiller(channel) && IsFiller(second)) << i;
      filler_values.insert(channel);
      filler_values.insert(second);
    }
    int run = 0;
    for (size_t p = 4; p < irq.bytes.size(); ++p) {
      run = irq.bytes[p] == 0xFF ? run + 1 : 0;
      ASSERT_LT(run, 4) << "sync pattern inside a frame at byte " << p;
    }
  }
  EXPECT_GT(filler_values.size(), 200u);
  EXPECT_EQ(line_samples[3].size(), 7860u);
  for (int line : {1, 2, 4, 5, 6, 7, 8}) EXPECT_TRUE(line_samples[line].empty()) << line;
}

TEST_F(BoxOnPort, ReadsPastTheFrameOrWithoutOneGiveFF) {
  EXPECT_EQ(pc::In8(kEppData), 0xFF);  // no box yet: the port times out
  reads_per_irq = 231;
  PlugScript("0 1 5 quiet\n");
  RunUntilSeconds(0.1);
  ASSERT_FALSE(irqs.empty());
  for (const Irq& irq : irqs) {
    EXPECT_EQ(irq.bytes[228], 0xFF);
    EXPECT_EQ(irq.bytes[229], 0xFF);
    EXPECT_EQ(irq.bytes[230], 0xFF);
  }
  EXPECT_EQ(pc::In8(kEppData), 0xFF);  // between frames, once the last was read to its end
}

TEST_F(BoxOnPort, UnreadBytesStayPendingUntilTheNextFrameReplacesThem) {
  reads_per_irq = 225;  // what the port test tool takes
  PlugScript(AllLinesBusy(0, 5));
  RunUntilSeconds(0.01);
  const int64_t next_ns = box->FrameStartNs(int64_t(irqs.size()));
  machine.RunUntil(next_ns - 100'000);
  // Pair 110 is line 7's, 111 line 8's: bytes 224..227 of the frame.
  EXPECT_EQ(irqs.back().bytes[224], 6);
  EXPECT_EQ(pc::In8(kEppData), box->SentSamples(7).back());
  EXPECT_EQ(pc::In8(kEppData), 7);
  EXPECT_EQ(pc::In8(kEppData), box->SentSamples(8).back());
  EXPECT_EQ(pc::In8(kEppData), 0xFF);
  machine.RunUntil(next_ns + 400'000);
  const Irq& next = irqs.back();
  EXPECT_TRUE(next.synced);
  EXPECT_EQ(next.bytes[4], 0);
}

TEST_F(BoxOnPort, StatusBitThreeChangesFourTimesASecond) {
  PlugScript("");
  const int64_t start_ns = box->FrameStartNs(0);
  auto changes = StatusChanges(machine, start_ns + 3 * kSecondNs + 5'000'000, 1'000'000);
  ASSERT_EQ(changes.size(), 12u);
  for (size_t i = 0; i < changes.size(); ++i) {
    EXPECT_NEAR(double(changes[i] - start_ns), double(i + 1) * 250e6, 1.1e6) << i;
  }
}

TEST_F(BoxOnPort, CallBegunBeforeTheBoxStartedLosesOnlyItsBeginning) {
  machine.RunUntil(2 * kSecondNs);
  PlugScript("1 5 2 noise:77\n");  // on the clock from power-on: 1 s to 3 s
  RunUntilSeconds(4);
  EXPECT_NEAR(double(line_samples[5].size()), 7860, 14);
  // A box that was on from the start sends the same samples at the same times.
  std::vector<uint8_t> whole = [] {
    pc::Machine other;
    pc::MachineScope scope(other);
    std::string error;
    linebox::LineBox early(other, *linebox::ParseCallScript("1 5 2 noise:77\n", "", error));
    early.RecordSentSamples(true);
    early.Start();
    other.RunUntil(4 * kSecondNs);
    return early.SentSamples(5);
  }();
  ASSERT_EQ(whole.size(), 15'720u);
  std::vector<uint8_t> tail(whole.end() - ptrdiff_t(line_samples[5].size()), whole.end());
  EXPECT_EQ(line_samples[5], tail);
}

std::vector<std::vector<uint8_t>> RunFrames(const std::string& setting_or_script, double seconds) {
  pc::Machine machine;
  pc::MachineScope scope(machine);
  std::string error;
  auto program = setting_or_script == "demo"
                     ? linebox::ParseSetting("demo", error)
                     : linebox::ParseCallScript(setting_or_script, "", error);
  linebox::LineBox box(machine, *program);
  box.Start();
  pc::Out8(0x77A, 0x95);
  pc::Out8(0x37A, 0x34);
  std::vector<std::vector<uint8_t>> frames;
  for (int64_t k = 1; box.FrameStartNs(k) < int64_t(seconds * kSecondNs); ++k) {
    machine.RunUntil(box.FrameStartNs(k) - 1);
    std::vector<uint8_t> frame(228);
    for (uint8_t& byte : frame) byte = pc::In8(kEppData);
    frames.push_back(std::move(frame));
  }
  return frames;
}

TEST(LineBoxRuns, SameProgramGivesTheSameFrames) {
  EXPECT_EQ(RunFrames("demo", 8), RunFrames("demo", 8));
  const std::string script =
      "0.5 1 3 speech:4\n0.7 2 2 noise:3\n1 3 2 tone:1000\n2 box garbage 1\n";
  EXPECT_EQ(RunFrames(script, 4), RunFrames(script, 4));
}

}  // namespace
}  // namespace linebox_test

namespace linebox_test {
namespace {

// A REP INSB takes the pending frame in runs: the bytes are those of the reads one by one, the
// rest of the frame and then 0xFF, however the run is cut.
TEST(LineBoxEppRuns, ARunReadsWhatReadsOneByOneRead) {
  const std::string script = "0 1 5 noise:1\n0 5 5 tone:440\n";
  const std::vector<std::vector<size_t>> cuts = {
      {240}, {1, 100, 127, 12}, {228, 12}, {227, 1, 1, 11}, {0, 5, 235}};
  for (const std::vector<size_t>& cut : cuts) {
    std::string error;
    pc::Machine one_by_one_pc, runs_pc;
    auto program = linebox::ParseCallScript(script, "", error);
    ASSERT_TRUE(program) << error;
    linebox::LineBox one_by_one(one_by_one_pc, *program), runs(runs_pc, *program);
    one_by_one.Start();
    runs.Start();
    for (int64_t at_ns = 10'000'000; at_ns < 60'000'000; at_ns += 7'000'000) {
      one_by_one_pc.RunUntil(at_ns);
      runs_pc.RunUntil(at_ns);
      std::vector<uint8_t> expected(240), got(240);
      for (uint8_t& byte : expected) byte = one_by_one.ReadEppData();
      size_t at = 0;
      for (size_t count : cut) {
        runs.ReadEppRun(got.data() + at, count);
        at += count;
      }
      ASSERT_EQ(got, expected) << at_ns;
    }
    // A frame read past its end is no longer pending, so the next one is no overrun.
    EXPECT_EQ(runs.FramesOverrun(), one_by_one.FramesOverrun());
  }
}

}  // namespace
}  // namespace linebox_test
