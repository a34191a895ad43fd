// SPDX-License-Identifier: MIT
// porttest on the lines of an ALSA device: the file plugin captures a raw file the test writes,
// a loud tone on the first channel and silence on the second, through the real ALSA library.
// The bytes porttest prints are the box's frames: sync, then the tone's samples on line 1 and
// nothing but filler for the silent line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shell_run.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kRateHz = 8000;
constexpr double kLengthS = 5;
constexpr int kSyncBytes = 4;

// Two channels of 16-bit little-endian frames: 1 kHz at -6 dBFS, then silence.
void WriteToneCapture(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < int(kLengthS * kRateHz); ++i) {
    const double tone = 0.5 * std::sin(2 * std::numbers::pi * 1000 * i / kRateHz);
    for (int16_t s : {int16_t(std::lround(tone * 32767)), int16_t(0)}) {
      const char bytes[2] = {char(s & 0xFF), char((s >> 8) & 0xFF)};
      out.write(bytes, 2);
    }
  }
}

std::string RunPortTest(const std::string& environment, int& status) {
  test_support::ShellRun run =
      test_support::RunShell("env -i PATH=/usr/bin:/bin HOME=/tmp " + environment + " " +
                             std::string(LINEREC_BIN_DIR) + "/porttest");
  status = run.status;
  return run.output;
}

// One line of bytes per interrupt: the handler reads the frame's sync and as many of its pairs
// as its buffer holds.
std::vector<std::vector<int>> PrintedReads(const std::string& output) {
  std::vector<std::vector<int>> reads;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("int") != std::string::npos) continue;
    std::istringstream numbers(line);
    std::vector<int> bytes;
    int value;
    while (numbers >> value) bytes.push_back(value);
    reads.push_back(bytes);
  }
  return reads;
}

struct FrameCensus {
  int reads = 0;
  int synced = 0;        // reads that begin with the frame's sync
  int tone_samples = 0;  // line 1's samples
  int lowest = 255, highest = 0;
  int other_lines = 0;  // pairs of any line but line 1
};

FrameCensus CountFrames(const std::vector<std::vector<int>>& reads) {
  FrameCensus census;
  for (const std::vector<int>& bytes : reads) {
    ++census.reads;
    if (bytes.size() < size_t(kSyncBytes) ||
        !std::all_of(bytes.begin(), bytes.begin() + kSyncBytes, [](int b) { return b == 255; })) {
      continue;
    }
    ++census.synced;
    // A handler that falls behind meets the box's next frame inside its read: its sync, then
    // its pairs from the start, the frame it cut short maybe in the middle of a pair.
    size_t pair = kSyncBytes;
    while (pair + 1 < bytes.size()) {
      if (bytes[pair] == 255) {
        pair += kSyncBytes;
        continue;
      }
      if (bytes[pair + 1] == 255) {  // cut after its channel byte
        ++pair;
        continue;
      }
      const int channel = bytes[pair];
      if (channel == 0) {
        ++census.tone_samples;
        census.lowest = std::min(census.lowest, bytes[pair + 1]);
        census.highest = std::max(census.highest, bytes[pair + 1]);
      } else if (channel < 8) {
        ++census.other_lines;
      }
      pair += 2;
    }
  }
  return census;
}

TEST(PortTestOnAlsa, PrintsFramesCarryingTheTonesSamplesOnLineOne) {
  test_support::TempFolder folder;
  WriteToneCapture(folder / "capture.raw");
  const std::string config =
      "pcm.lines {\n type file\n slave.pcm { type null }\n file \"/dev/null\"\n infile \"" +
      folder / "capture.raw" + "\"\n format raw\n}\n";
  const std::string alsa_config = folder.Write("asound.conf", config);
  int status = -1;
  const std::string output = RunPortTest(
      "ALSA_CONFIG_PATH=" + alsa_config + " PC_DRIVES=C=" + folder / "c" +
          " LINEBOX=alsa:lines LINEBOX_CHANNELS=1,2 PC_SPEED=max PC_SCREEN=text PC_KEYS='1 a'",
      status);
  ASSERT_EQ(status, 0) << output.substr(0, 200);
  ASSERT_EQ(output.rfind(" int 1 end \n 255 255 255 255 ", 0), 0u) << output.substr(0, 80);
  const FrameCensus census = CountFrames(PrintedReads(output));
  // A second's worth: the screen output, not the box, sets how many frames the tool catches.
  EXPECT_GT(census.reads, 100);
  EXPECT_EQ(census.synced, census.reads);
  // Line 1 sends once the VOX has heard the tone: its swing of half full scale about 128, no
  // more (a sync or another line's byte taken for a sample would show past it).
  EXPECT_GT(census.tone_samples, 1000);
  EXPECT_GE(census.lowest, 60);
  EXPECT_LT(census.lowest, 80);
  EXPECT_GT(census.highest, 176);
  EXPECT_LE(census.highest, 196);
  EXPECT_EQ(census.other_lines, 0);  // the silent line sends nothing
}

}  // namespace
