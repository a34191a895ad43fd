// SPDX-License-Identifier: MIT
#include "common/recording_format.h"

#include <algorithm>

namespace common {

void RunLengthDecoder::Feed(std::span<const uint8_t> stored, std::vector<uint8_t>& samples) {
  for (uint8_t byte : stored) {
    uint8_t value = CodeValue(byte);
    if (pending_run_length_ >= 0) {
      if (IsRunCode(value)) ++irregular_;
      samples.insert(samples.end(), size_t(pending_run_length_), value);
      pending_run_length_ = -1;
    } else if (IsRunCode(value)) {
      pending_run_length_ = RunLengthOf(value);
      if (pending_run_length_ < 2) ++irregular_;
    } else {
      samples.push_back(value);
    }
  }
}

DecodedRecording DecodeRecording(std::span<const uint8_t> file_bytes) {
  DecodedRecording result;
  if (file_bytes.size() < kRecordingSignature.size() ||
      !std::equal(kRecordingSignature.begin(), kRecordingSignature.end(), file_bytes.begin())) {
    return result;
  }
  result.signature_matches = true;
  RunLengthDecoder decoder;
  decoder.Feed(file_bytes.subspan(kSignatureBytes), result.samples);
  result.ends_in_run_code = decoder.RunCodePending();
  result.irregular_codes = decoder.Irregular();
  return result;
}

}  // namespace common
