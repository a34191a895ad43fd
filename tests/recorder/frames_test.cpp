// SPDX-License-Identifier: MIT
// Frames from the line box to recording content: the sync hunt of the IRQ 7 handler and the
// frame processing with its sample coder, seen in the files the recorder writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/recording_format.h"
#include "fuzz/recorder_frame_harness.h"
#include "platform/linebox/line_box.h"
#include "platform/pc/machine.h"
#include "tests/recorder/raw_frames.h"
#include "tests/support/recorder_world.h"

namespace recorder_test {
namespace {

// Enough samples after the case under test for block 1 to pass 512 bytes and the call to get
// its file; then the box goes quiet and the call ends.
constexpr int kBodySamples = 6 * 112;

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> CodeValues(const RecordingFile& file, size_t count) {
  std::vector<uint8_t> values;
  for (size_t i = common::kSignatureBytes; i < file.bytes.size() && values.size() < count; ++i) {
    values.push_back(common::LoadCodeValue(file.bytes[i]));
  }
  return values;
}

RecordingFile OnlyRecording(World& world, int channel) {
  std::vector<RecordingFile> files = world.Recordings(channel);
  EXPECT_EQ(files.size(), 1u);
  return files.empty() ? RecordingFile{} : files[0];
}

struct SyncRow {
  const char* name;
  std::vector<uint8_t> record;
  std::vector<uint8_t> stored_samples;  // of channel 0, from this record
};

std::vector<uint8_t> Pairs(const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> bytes;
  for (uint8_t s : samples) {
    bytes.push_back(0);
    bytes.push_back(s);
  }
  return bytes;
}

const std::vector<uint8_t> kFF4 = {0xFF, 0xFF, 0xFF, 0xFF};

TEST(RecorderAcquisition, SyncHuntStoresTheBytesAfterTheFourthSyncByte) {
  const std::vector<SyncRow> rows = {
      {"sync first", Concat(kFF4, Pairs(DistinctSamples(112, 100))), DistinctSamples(112, 100)},
      {"two stray bytes", Concat(Concat({0x00, 0x02}, kFF4), Pairs(DistinctSamples(111, 100))),
       DistinctSamples(111, 100)},
      {"match restarts",
       Concat({0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, Pairs(DistinctSamples(110, 100))),
       DistinctSamples(110, 100)},
      {"five 0xFF", Concat({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, Pairs(DistinctSamples(111, 100))),
       DistinctSamples(111, 100)},
      {"no sync", Pairs(DistinctSamples(114, 100)), {}},
      {"sync by the last byte", Concat(Pairs(DistinctSamples(112, 100)), kFF4), {}},
  };
  for (const SyncRow& row : rows) {
    SCOPED_TRACE(row.name);
    World world;
    RawStream raw;
    raw.Record(row.record);
    std::vector<uint8_t> body = DistinctSamples(kBodySamples, 1);
    raw.Samples(0, body);
    world.BoxRaw(raw.Bytes());
    world.RunAndExitAt(3.0);
    RecordingFile file = OnlyRecording(world, 0);
    EXPECT_EQ(file.decoded.samples, ExpectedRecordings({Concat(row.stored_samples, body)})[0]);
  }
}

struct CoderRow {
  const char* name;
  std::vector<uint8_t> first_record;  // after the sync pattern
  std::vector<uint8_t> code_values;   // the first ones after the signature
};

std::vector<uint8_t> Repeated(uint8_t channel, uint8_t sample, int count) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) {
    bytes.push_back(channel);
    bytes.push_back(sample);
  }
  return bytes;
}

TEST(RecorderFrameProcessing, CoderWritesRunCodesBeforeTheValueTheyRepeat) {
  const std::vector<CoderRow> rows = {
      {"0x81 counts as 0x80", {3, 0x80, 3, 0x80, 3, 0x81, 3, 0x82}, {7, 0x80, 0x82}},
      {"single after single", {3, 0x80, 3, 0x90}, {0x80, 0x90}},
      {"filler skipped", {9, 3, 0x80, 3, 0x82}, {0x80, 0x82}},
      {"two equal", Repeated(3, 0x40, 2), {5, 0x40}},
      {"127 equal", Repeated(3, 0x40, 127), {255, 0x40}},
      {"128 equal", Repeated(3, 0x40, 128), {255, 0x40, 0x40}},
      {"129 equal", Repeated(3, 0x40, 129), {255, 0x40, 5, 0x40}},
  };
  for (const CoderRow& row : rows) {
    SCOPED_TRACE(row.name);
    World world;
    RawStream raw;
    std::vector<uint8_t> first = row.first_record;
    first.resize(std::min<size_t>(first.size(), 224));
    raw.Record(Concat(kFF4, first));
    for (size_t at = 224; at < row.first_record.size(); at += 224) {
      size_t end = std::min(row.first_record.size(), at + 224);
      raw.Record(Concat(kFF4, std::vector<uint8_t>(row.first_record.begin() + long(at),
                                                   row.first_record.begin() + long(end))));
    }
    raw.Samples(3, DistinctSamples(kBodySamples, 7));
    world.BoxRaw(raw.Bytes());
    world.RunAndExitAt(3.0);
    RecordingFile file = OnlyRecording(world, 3);
    EXPECT_EQ(CodeValues(file, row.code_values.size()), row.code_values);
  }
}

// The signature and 1007 single values leave one byte of block 1; a run code takes it, and
// its value opens block 2. In the file the two follow each other.
TEST(RecorderFrameProcessing, RunCodeEndingABlockHasItsValueAtTheStartOfTheNext) {
  World world;
  std::vector<uint8_t> samples = DistinctSamples(1008);
  uint8_t repeated = samples.back();
  samples.push_back(repeated);
  samples.push_back(repeated);
  std::vector<uint8_t> tail = DistinctSamples(600, 1);
  tail[0] = uint8_t(repeated + 2);
  samples.insert(samples.end(), tail.begin(), tail.end());
  RawStream raw;
  raw.Samples(0, samples);
  world.BoxRaw(raw.Bytes());
  world.RunAndExitAt(3.0);
  RecordingFile file = OnlyRecording(world, 0);
  ASSERT_GT(file.bytes.size(), 1025u);
  EXPECT_EQ(common::LoadCodeValue(file.bytes[1023]), 7);
  EXPECT_EQ(common::LoadCodeValue(file.bytes[1024]), repeated);
  EXPECT_EQ(file.decoded.samples, ExpectedRecordings({samples})[0]);
}

// The coder belongs to the channel, not to the call: the second call's file opens with the
// run of 0x40 that the first call left pending.
TEST(RecorderFrameProcessing, NextCallOfTheChannelStartsWithThePendingRun) {
  World world;
  RawStream raw;
  std::vector<uint8_t> first = DistinctSamples(kBodySamples, 3);
  first.insert(first.end(), 5, 0x40);
  raw.Samples(0, first);
  raw.Quiet(1.5);
  std::vector<uint8_t> second = DistinctSamples(kBodySamples, 40);
  raw.Samples(0, second);
  world.BoxRaw(raw.Bytes());
  world.RunAndExitAt(5.0);
  std::vector<RecordingFile> files = world.Recordings(0);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(CodeValues(files[1], 3), (std::vector<uint8_t>{11, 0x40, second[0]}));
  std::vector<std::vector<uint8_t>> expected = ExpectedRecordings({first, second});
  EXPECT_EQ(files[0].decoded.samples, expected[0]);
  EXPECT_EQ(files[1].decoded.samples, expected[1]);
}

// The main loop held up (a disk that stops answering for two seconds) while all eight lines
// keep sending: the queues fill, the newest audio is dropped, and every file is still
// consistent: what it holds is the call with one stretch cut out.
TEST(RecorderFrameProcessing, DiskFarBehindDropsTheNewestAudioAndKeepsFilesConsistent) {
  World world;
  std::string script;
  for (int line = 1; line <= 8; ++line) {
    script += "1 " + std::to_string(line) + " 8 noise:" + std::to_string(line) + "\n";
  }
  world.BoxScript(script);
  computer::DosComputer& computer = world.Computer();
  computer.Box()->RecordSentSamples(true);
  pc::Machine& machine = computer.Machine();
  std::function<void()> stall = [&] {
    if (!machine.InterruptFlag()) {
      computer.At(machine.NowNs() / 1e9 + 0.001, stall);
      return;
    }
    machine.RunUntil(machine.NowNs() + 2'000'000'000);
  };
  computer.At(4.0, stall);
  world.RunAndExitAt(12.0);
  for (int line = 1; line <= 8; ++line) {
    SCOPED_TRACE(line);
    std::vector<uint8_t> expected =
        ExpectedRecordings(SentCalls(computer, world.BoxProgram(), line))[0];
    RecordingFile file = OnlyRecording(world, line - 1);
    const std::vector<uint8_t>& got = file.decoded.samples;
    EXPECT_EQ(file.decoded.irregular_codes, 0u);
    EXPECT_FALSE(file.decoded.ends_in_run_code);
    ASSERT_LT(got.size() + 7860, expected.size());
    size_t prefix =
        size_t(std::mismatch(got.begin(), got.end(), expected.begin()).first - got.begin());
    EXPECT_GT(prefix, 7860u);
    EXPECT_TRUE(std::equal(got.begin() + long(prefix), got.end(),
                           expected.end() - long(got.size() - prefix)));
  }
}

// While the box falls silent on a line that has just been put down, every pair of that line is
// passed over whole: sample bytes 0..7 must not be read as channels and start calls there.
TEST(RecorderFrameProcessing, PutDownLinePassesOverItsWholePairs) {
  recorder_harness::FrameHarness harness;
  linerec::channel_table[0].state = linerec::kHandsetPutDown;
  std::vector<uint8_t> record = {0xFF, 0xFF, 0xFF, 0xFF};
  for (int pair = 0; pair < 112; ++pair) {
    record.push_back(0);
    record.push_back(uint8_t(pair % 8));
  }
  harness.Interrupt(record);
  for (int c = 1; c < linerec::kChannels; ++c) {
    EXPECT_EQ(linerec::channel_table[c].state, linerec::kIdle) << c;
    for (int block = 1; block <= linerec::kBlocksPerChannel; ++block)
      EXPECT_EQ(linerec::FillCount(c, block), 0) << c;
  }
}

}  // namespace
}  // namespace recorder_test
