// SPDX-License-Identifier: MIT
// What the recorder's files of one line must hold for the calls the box sent on it, worked out
// from the samples alone: the sample coder and the four audio blocks of a channel replayed call
// after call. Header only and free of any test framework, so that the soak tool uses the same
// rules as the tests.
//
// The coder writes a value only when the next different one arrives, and its state belongs to the
// channel: a call's last run opens the next call's file (or is never written). A call gets a file
// only when it has coded more than 512 bytes, signature included, wherever in its channel's four
// blocks it began.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace recorder_check {

inline constexpr int kSignatureBytes = 16;
inline constexpr int kRecordingThresholdBytes = 512;
inline constexpr int kMaxRunLength = 127;

struct ExpectedFile {
  bool has_file = false;
  std::vector<uint8_t> samples;  // what the file decodes to
  int64_t file_bytes = 0;        // signature and code values
};

class LineModel {
 public:
  ExpectedFile Call(const std::vector<uint8_t>& sent) {
    ExpectedFile file;
    int64_t coded = kSignatureBytes;
    for (uint8_t byte : sent) {
      int sample = byte & 0xFE;
      if (sample == pending_) {
        if (++run_ == kMaxRunLength) {
          file.samples.insert(file.samples.end(), size_t(run_), uint8_t(pending_));
          coded += 2;
          pending_ = -1;
        }
        continue;
      }
      if (pending_ >= 0) {
        file.samples.insert(file.samples.end(), size_t(run_), uint8_t(pending_));
        coded += run_ > 1 ? 2 : 1;
      }
      pending_ = sample;
      run_ = 1;
    }
    file.has_file = coded > kRecordingThresholdBytes;
    file.file_bytes = coded;
    return file;
  }

 private:
  int pending_ = -1;
  int run_ = 0;
};

inline std::vector<ExpectedFile> ExpectedFiles(const std::vector<std::vector<uint8_t>>& calls) {
  LineModel model;
  std::vector<ExpectedFile> files;
  for (const std::vector<uint8_t>& call : calls) files.push_back(model.Call(call));
  return files;
}

// Samples of `want` not found at their place in `got`: everything from the first difference on.
struct Comparison {
  size_t matched = 0;
  size_t lost = 0;   // expected samples missing or wrong
  size_t extra = 0;  // decoded samples beyond what matched
};

inline Comparison CompareSamples(const std::vector<uint8_t>& got,
                                 const std::vector<uint8_t>& want) {
  auto [a, b] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  Comparison result;
  result.matched = size_t(a - got.begin());
  result.lost = want.size() - result.matched;
  result.extra = got.size() - result.matched;
  return result;
}

}  // namespace recorder_check
