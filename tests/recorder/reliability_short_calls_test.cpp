// SPDX-License-Identifier: MIT
// Many calls around the length that starts a recording, on all eight lines: each leaves a file
// exactly when it coded more than 512 bytes, whichever block of its channel it began in, and
// every file holds exactly its call, the carried-over run included.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/linebox/line_box.h"
#include "tests/support/recorder_world.h"
#include "tests/support/recording_check.h"

namespace recorder_test {
namespace {

TEST(RecorderShortCalls, FileExactlyWhenTheCallCodedMoreThan512BytesAndNothingLost) {
  constexpr double kEndSeconds = 90;
  std::mt19937 random(7131);
  std::string script;
  char line_text[96];
  for (int line = 1; line <= 8; ++line) {
    for (double at = 1.0 + 0.1 * line; at < kEndSeconds - 3;) {
      // Noise fills about a byte a sample: from well under 512 bytes to a few blocks, so that
      // calls begin in every block of their channel.
      double spread = random() % 2 == 0 ? 0.1 : 0.5;
      double duration = 0.02 + spread * std::uniform_real_distribution<double>(0, 1)(random);
      const char* source = random() % 4 == 0 ? "tone:%u" : "noise:%u";
      char source_text[32];
      std::snprintf(source_text, sizeof source_text, source, 300 + random() % 3000);
      std::snprintf(line_text, sizeof line_text, "%.3f %d %.3f %s\n", at, line, duration,
                    source_text);
      script += line_text;
      at += duration + 2.0;
    }
  }
  World world;
  world.BoxScript(script);
  world.Computer().Box()->RecordSentSamples(true);
  world.RunAndExitAt(kEndSeconds);

  int files_seen = 0;
  int calls_without_file = 0;
  for (int line = 1; line <= 8; ++line) {
    SCOPED_TRACE("line " + std::to_string(line));
    std::vector<recorder_check::ExpectedFile> expected =
        recorder_check::ExpectedFiles(SentCalls(world.Computer(), world.BoxProgram(), line));
    std::vector<RecordingFile> files = world.Recordings(line - 1);
    size_t next = 0;
    for (size_t call = 0; call < expected.size(); ++call) {
      if (!expected[call].has_file) {
        ++calls_without_file;
        continue;
      }
      ASSERT_LT(next, files.size()) << "call " << call << " has no file";
      const RecordingFile& file = files[next++];
      EXPECT_EQ(int64_t(file.bytes.size()), expected[call].file_bytes) << file.name;
      EXPECT_EQ(file.decoded.samples, expected[call].samples) << file.name;
    }
    EXPECT_EQ(next, files.size());
    files_seen += int(files.size());
  }
  // Both kinds occur often enough for the rule to have been put to the test.
  EXPECT_GT(files_seen, 50);
  EXPECT_GT(calls_without_file, 50);
}

}  // namespace
}  // namespace recorder_test
