// SPDX-License-Identifier: MIT
// The floor under recorder_hour_bench: the data work of an hour of eight busy lines done by a
// plain loop, with no emulated PC, DOS or interrupts.
//
// What it does: frames of the box's layout (four sync bytes, 112 channel/sample pairs) filled
// with xorshift noise as the box's noise source makes it, then demultiplexed, run-length coded
// and put through the recording byte substitution with the recorder's own tables, each full
// block written to its line's file with one write(): 1 KB blocks, the recorder's own block size,
// or 64 KB blocks, as a program free to choose its buffer would write (the second argument).
//
// What it does not do: no interrupts, port reads or ring of frame slots; no box (no call
// script, no frame pacing, no status bit); no DOS (no file made per call, no directory search,
// no time stamps, no marker file); no screen, keyboard or clock; one file per line for the
// whole hour, opened before the time starts, and nothing flushed to the disk. The recorder does
// all of that, so its time over this one is what the emulation and the program's own duties
// cost; bench/recorder_vs_floor.sh runs the two side by side.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/recording_format.h"
#include "platform/linebox/frame_format.h"
#include "platform/linebox/private/random.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kLines = linebox::kLines;
constexpr int kMaxBlockBytes = 64 * 1024;
constexpr uint16_t kNothingPending = 0xFFFF;

// One line's file and the coder state the recorder keeps for it.
struct Line {
  int fd = -1;
  std::array<uint8_t, kMaxBlockBytes> block{};
  int block_bytes = 0;
  int fill = 0;
  uint16_t pending = kNothingPending;
  int run = 0;
};

void WriteBlock(const Line& line, size_t count) {
  if (::write(line.fd, line.block.data(), count) != ssize_t(count)) {
    std::perror("recorder_floor_bench: write");
  }
}

void Emit(Line& line, uint8_t code_value) {
  if (line.fill == line.block_bytes) {
    WriteBlock(line, size_t(line.block_bytes));
    line.fill = 0;
  }
  line.block[size_t(line.fill++)] = common::StoreCodeValue(code_value);
}

void Code(Line& line, uint8_t sample) {
  if (line.pending == sample) {
    if (++line.run == common::kMaxRunLength) {
      Emit(line, common::RunCode(common::kMaxRunLength));
      Emit(line, sample);
      line.pending = kNothingPending;
    }
    return;
  }
  if (line.pending != kNothingPending) {
    if (line.run > 1) Emit(line, common::RunCode(line.run));
    Emit(line, uint8_t(line.pending));
  }
  line.pending = sample;
  line.run = 1;
}

// Pair i carries line i % 8, its (i / 8)-th sample of the frame.
void FillFrame(std::array<linebox::Random, kLines>& noise, uint8_t* frame) {
  std::memset(frame, linebox::kSyncByte, linebox::kSyncBytes);
  uint8_t* pair = frame + linebox::kSyncBytes;
  for (int i = 0; i < linebox::kPairsPerFrame; ++i, pair += 2) {
    pair[0] = uint8_t(i % kLines);
    pair[1] = uint8_t(noise[size_t(i % kLines)].Next() >> 24);
  }
}

void Demultiplex(std::array<Line, kLines>& lines, const uint8_t* data, int count) {
  for (int p = 0; p < count; ++p) {
    uint8_t channel = data[p];
    if (channel >= kLines || ++p == count) continue;
    Code(lines[channel], uint8_t(data[p] & 0xFE));
  }
}

void RunHour(const std::string& folder, int64_t frames, int block_bytes) {
  auto held = std::make_unique<std::array<Line, kLines>>();  // 512 KB of blocks: not the stack's
  std::array<Line, kLines>& lines = *held;
  std::array<linebox::Random, kLines> noise;
  for (int i = 0; i < kLines; ++i) {
    std::string path = folder + "/LINE" + std::to_string(i + 1);
    lines[size_t(i)].fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    std::memcpy(lines[size_t(i)].block.data(), common::kRecordingSignature.data(),
                common::kSignatureBytes);
    lines[size_t(i)].fill = common::kSignatureBytes;
    lines[size_t(i)].block_bytes = block_bytes;
    noise[size_t(i)].Seed(uint32_t(i + 1));
  }
  std::array<uint8_t, linebox::kFrameBytes> frame;
  for (int64_t k = 0; k < frames; ++k) {
    FillFrame(noise, frame.data());
    Demultiplex(lines, frame.data() + linebox::kSyncBytes,
                linebox::kFrameBytes - linebox::kSyncBytes);
  }
  for (Line& line : lines) {
    WriteBlock(line, size_t(line.fill));
    ::close(line.fd);
  }
}

void BM_FloorEightBusyLines(benchmark::State& state) {
  const int64_t seconds = state.range(0);
  const int block_bytes = int(state.range(1));
  const int64_t frames = seconds * kLines * linebox::kSampleRateHz / linebox::kPairsPerFrame;
  test_support::TempFolder folder;  // made and removed outside the time, as the recorder's is
  for (auto _ : state) RunHour(folder.Path(), frames, block_bytes);
  state.counters["frames"] = double(frames);
  state.counters["write_bytes"] = block_bytes;
}
BENCHMARK(BM_FloorEightBusyLines)
    ->Args({3600, 1024})
    ->Args({3600, kMaxBlockBytes})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
