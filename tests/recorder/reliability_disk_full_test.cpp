// SPDX-License-Identifier: MIT
// The disk fills up at each write of a call in turn. Whichever write it is, the recorder gives
// back its vectors and both masks before it reports the disk write error, ends with 101, and the
// file keeps every byte that reached the disk: the same bytes as in a run with room to spare.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/linebox/line_box.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic.h"
#include "platform/pc/text_video.h"
#include "tests/support/recorder_world.h"

namespace recorder_test {
namespace {

constexpr int kBlockBytes = 1024;
constexpr uint8_t kTakenVectors[] = {0x08, 0x09, 0x0F, 0x1B};
constexpr int kDiskWriteError = 101;
// The shut-down takes a few milliseconds after Enter.
constexpr size_t kShutDownSamples = 7860 / 20;

struct Hooks {
  std::array<pc::InterruptHandler, 4> vectors{};
  uint8_t master_mask = 0;
  uint8_t slave_mask = 0;
  bool operator==(const Hooks&) const = default;

  static Hooks Of(pc::Machine& machine) {
    Hooks hooks;
    for (size_t i = 0; i < hooks.vectors.size(); ++i) {
      hooks.vectors[i] = machine.Vector(kTakenVectors[i]);
    }
    hooks.master_mask = machine.Pics().MasterMask();
    hooks.slave_mask = machine.Pics().SlaveMask();
    return hooks;
  }
};

struct CallRow {
  const char* name;
  const char* script;
  double exit_at_seconds;  // the exit code; the run has ended long before if the disk is full
  bool cut_by_exit;
};

struct RunResult {
  int status = 0;
  std::vector<uint8_t> file;
  std::vector<uint8_t> expected_samples;  // what the whole call's file decodes to
  bool hooks_back_at_report = false;
  bool report_seen = false;
  std::string standard_error;
};

// One run of the row's call; `free_bytes` < 0 leaves the disk as large as the host's.
RunResult RunCall(const CallRow& row, int64_t free_bytes) {
  World world;
  if (free_bytes >= 0) world.SetDiskFree('C', uint64_t(free_bytes));
  world.BoxScript(row.script);
  world.TypeExitCode(row.exit_at_seconds);
  computer::DosComputer& computer = world.Computer();
  computer.Box()->RecordSentSamples(true);
  pc::Machine& machine = computer.Machine();
  const Hooks before = Hooks::Of(machine);
  RunResult result;
  // The report is the only text the recorder sends through the teletype service: its first
  // character marks the moment it begins.
  machine.Video().teletype_mirror = [&](uint8_t) {
    if (!result.report_seen) result.hooks_back_at_report = Hooks::Of(machine) == before;
    result.report_seen = true;
    return true;
  };
  computer.PowerOffAt(row.exit_at_seconds + 30);
  result.status = world.Run();
  result.standard_error = computer.StandardError();
  EXPECT_EQ(Hooks::Of(machine), before);
  std::vector<RecordingFile> files = world.Recordings(0);
  EXPECT_EQ(files.size(), 1u);
  if (!files.empty()) result.file = files[0].bytes;
  std::vector<std::vector<uint8_t>> expected =
      ExpectedRecordings(SentCalls(computer, world.BoxProgram(), 1));
  if (!expected.empty()) result.expected_samples = expected[0];
  return result;
}

// The file is appended to in whole blocks of 1024 bytes while the call lasts, and its end (the
// partly filled block) at the end of the call or at shut-down.
std::vector<int64_t> WritesOf(int64_t file_bytes) {
  std::vector<int64_t> sizes(size_t(file_bytes / kBlockBytes), kBlockBytes);
  if (file_bytes % kBlockBytes != 0) sizes.push_back(file_bytes % kBlockBytes);
  return sizes;
}

TEST(RecorderDiskFull, EveryWriteOfACallMayFailAndLeavesWhatWasWrittenIntact) {
  const std::vector<CallRow> rows = {
      {"call ended by the line", "2 1 3 noise:21\n", 8.0, false},
      {"call cut by the exit code", "2 1 20 noise:22\n", 4.5, true},
  };
  for (const CallRow& row : rows) {
    SCOPED_TRACE(row.name);
    RunResult whole = RunCall(row, -1);
    ASSERT_EQ(whole.status, 0) << whole.standard_error;
    common::DecodedRecording decoded = common::DecodeRecording(whole.file);
    // A call cut by the shut-down loses the frames the box sends once the lines are masked.
    size_t lost = row.cut_by_exit ? kShutDownSamples : 0;
    ASSERT_LE(decoded.samples.size(), whole.expected_samples.size());
    ASSERT_GE(decoded.samples.size() + lost, whole.expected_samples.size());
    ASSERT_TRUE(
        std::equal(decoded.samples.begin(), decoded.samples.end(), whole.expected_samples.begin()));
    std::vector<int64_t> writes = WritesOf(int64_t(whole.file.size()));
    ASSERT_GE(writes.size(), 10u);

    int64_t before_write = 0;
    for (size_t k = 0; k < writes.size(); ++k) {
      // Half the faults let nothing of the write reach the disk, half all but its last byte.
      const int64_t fitting = k % 2 == 0 ? 0 : writes[k] - 1;
      const int64_t free_bytes = before_write + fitting;
      SCOPED_TRACE("write " + std::to_string(k + 1) + " of " + std::to_string(writes.size()) +
                   ", free bytes " + std::to_string(free_bytes));
      RunResult cut = RunCall(row, free_bytes);
      EXPECT_EQ(cut.status, kDiskWriteError);
      EXPECT_TRUE(cut.report_seen);
      EXPECT_TRUE(cut.hooks_back_at_report);
      EXPECT_NE(cut.standard_error.find("Runtime error 101"), std::string::npos);
      ASSERT_EQ(int64_t(cut.file.size()), free_bytes);
      EXPECT_TRUE(std::equal(cut.file.begin(), cut.file.end(), whole.file.begin()));
      // The blocks written in full before the fault decode to the first samples of the call.
      if (before_write > 0) {
        std::vector<uint8_t> written(cut.file.begin(), cut.file.begin() + before_write);
        std::vector<uint8_t> samples = common::DecodeRecording(written).samples;
        ASSERT_LE(samples.size(), cut.expected_samples.size());
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), cut.expected_samples.begin()));
        EXPECT_GT(samples.size(), size_t(before_write) * 9 / 10 - common::kSignatureBytes);
      }
      before_write += writes[k];
    }
  }
}

}  // namespace
}  // namespace recorder_test
