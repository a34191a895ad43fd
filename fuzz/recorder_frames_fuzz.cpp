// SPDX-License-Identifier: MIT
// Arbitrary bytes through the IRQ 7 handler and the frame processing, 228 to an interrupt. The
// blocks each channel produces must decode to exactly the samples its channel bytes carried
// (bit 0 cleared, the last run still pending), with no code the recorder never writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/recorder_frame_harness.h"

namespace {

constexpr size_t kRecord = 228;

// The sync hunt and the pair walk, as the line box's frame format says, written out once more.
// Reads past a short record give 0xFF, as the port does with no byte pending.
void ExpectedSamples(std::span<const uint8_t> record, std::vector<uint8_t> (&samples)[8]) {
  auto at = [&](size_t k) -> uint8_t { return k < record.size() ? record[k] : 0xFF; };
  size_t i = 0;
  int matched = 0;
  while (matched < 4) {
    matched = at(i++) == 0xFF ? matched + 1 : 0;
    if (i == kRecord) return;
  }
  while (i < kRecord) {
    uint8_t c = at(i++);
    if (c >= 8) continue;
    if (i == kRecord) break;
    samples[c].push_back(at(i++) & 0xFE);
  }
}

std::vector<uint8_t> Coded(const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> out;
  int pending = -1;
  int run = 0;
  for (uint8_t s : samples) {
    if (s == pending) {
      if (++run == 127) {
        out.insert(out.end(), 127, uint8_t(pending));
        pending = -1;
      }
      continue;
    }
    if (pending >= 0) out.insert(out.end(), size_t(run), uint8_t(pending));
    pending = s;
    run = 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  recorder_harness::FrameHarness harness;
  std::vector<uint8_t> expected[8];
  std::span<const uint8_t> input(data, size);
  for (size_t at = 0; at < size; at += kRecord) {
    std::span<const uint8_t> record = input.subspan(at, std::min(kRecord, size - at));
    harness.Interrupt(record);
    harness.TakeQueuedBlocks(true);
    ExpectedSamples(record, expected);
  }
  harness.Flush();
  for (int c = 0; c < 8; ++c) {
    const std::vector<uint8_t>& written = harness.Written(c);
    if (expected[c].empty() && written.empty()) continue;
    common::DecodedRecording decoded = common::DecodeRecording(written);
    if (!decoded.signature_matches || decoded.irregular_codes != 0 || decoded.ends_in_run_code ||
        decoded.samples != Coded(expected[c])) {
      std::abort();
    }
  }
  return 0;
}
