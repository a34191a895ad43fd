// SPDX-License-Identifier: MIT
// linerec from start to exit code: calls on several lines, some lines called twice, each call
// found again, sample for sample, in its recording file.
#include <gtest/gtest.h>

#include <cmath>

#include "common/recording_name.h"
#include "platform/host/dos_datetime.h"
#include "platform/linebox/line_box.h"
#include "tests/support/recorder_world.h"
#include "tests/support/wav_builder.h"

namespace recorder_test {
namespace {

// 7860 Hz mono 8-bit: the box sends it byte for byte, bit 0 included.
void WriteLineRateWav(const std::string& path, int samples) {
  std::vector<uint8_t> data(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    data[size_t(i)] = uint8_t(128 + 100 * std::sin(i * 0.013) + (i * 7 % 5));
  }
  test_support::WriteBytes(
      path, test_support::BuildWav({.rate_hz = 7860, .frames = samples, .samples = data}));
}

void ExpectSameSamples(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  EXPECT_EQ(got.size(), want.size());
  auto [a, b] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  if (a != got.end() || b != want.end()) {
    ADD_FAILURE() << "first difference at sample " << (a - got.begin()) << " of " << got.size();
  }
}

TEST(RecorderEndToEnd, EveryCallDecodesBackToTheSamplesTheBoxSent) {
  World world;
  WriteLineRateWav(world.TempPath() + "/call.wav", 3 * 7860 + 123);
  world.BoxScript(
      "1.0 1 4 noise:11\n"
      "1.5 3 3 tone:440\n"
      "2.0 2 5 noise:12\n"
      "2.5 5 2.5 tone:1000\n"
      "3.0 8 6 noise:13\n"
      "6.0 3 2 noise:14\n"
      "7.0 1 3 tone:300\n"
      "8.0 6 6 quiet\n"
      "9.0 4 - wav:call.wav\n"
      "12.0 3 1.5 tone:2000\n");
  world.Computer().Box()->RecordSentSamples(true);
  world.RunAndExitAt(17.0);

  const int64_t clock_start = kDefaultClock;
  for (int line = 1; line <= 8; ++line) {
    std::vector<std::vector<uint8_t>> calls = SentCalls(world.Computer(), world.BoxProgram(), line);
    std::vector<std::vector<uint8_t>> expected = ExpectedRecordings(calls);
    std::vector<RecordingFile> files = world.Recordings(line - 1);
    ASSERT_EQ(files.size(), calls.size()) << "line " << line;
    std::vector<const linebox::Call*> script_calls;
    for (const linebox::Call& call : world.BoxProgram().calls) {
      if (call.line == line) script_calls.push_back(&call);
    }
    std::sort(script_calls.begin(), script_calls.end(),
              [](auto* a, auto* b) { return a->start_ns < b->start_ns; });
    for (size_t i = 0; i < files.size(); ++i) {
      const RecordingFile& file = files[i];
      SCOPED_TRACE(file.name);
      EXPECT_TRUE(file.decoded.signature_matches);
      EXPECT_FALSE(file.decoded.ends_in_run_code);
      EXPECT_EQ(file.decoded.irregular_codes, 0u);
      ExpectSameSamples(file.decoded.samples, expected[i]);
      auto name = common::DecodeRecordingName(file.name);
      ASSERT_TRUE(name.has_value());
      EXPECT_EQ(name->channel, line - 1);
      const common::RecordingTime& t = name->start;
      int64_t created =
          host::LocalSecondsFromCivil({t.year, t.month, t.day, t.hour, t.minute, t.second}) -
          clock_start;
      double start = script_calls[i]->start_ns / 1e9;
      double end = start + script_calls[i]->duration_ns / 1e9;
      EXPECT_GE(created, start - 1);
      EXPECT_LE(created, end + 1);
    }
  }
  EXPECT_TRUE(world.FileExists("11$$.DAT"));
}

}  // namespace
}  // namespace recorder_test
