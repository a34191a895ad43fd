// SPDX-License-Identifier: MIT
// The content of a recording file: the 16-byte signature, then one stored byte per code value of
// the sample coder, each put through the recording byte substitution. Even code values are
// samples; an odd value 2L + 1 says that the sample in the next byte occurs L times.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace common {

inline constexpr int kSampleRateHz = 7860;
inline constexpr int kSignatureBytes = 16;
inline constexpr std::array<uint8_t, kSignatureBytes> kRecordingSignature = {
    0x61, 0x54, 0x35, 0x26, 0x11, 0x17, 0x33, 0x48, 0x45, 0x42, 0x89, 0xA2, 0xC8, 0x78, 0x6A, 0x8D};

// The longest run the coder writes: 2 x 127 + 1 is the largest odd byte.
inline constexpr int kMaxRunLength = 127;
constexpr uint8_t RunCode(int run_length) { return uint8_t(2 * run_length + 1); }
constexpr bool IsRunCode(uint8_t code_value) { return (code_value & 1) != 0; }
constexpr int RunLengthOf(uint8_t run_code) { return run_code >> 1; }

// The recording byte substitution: x -> (157 x + 58) mod 256. An odd factor makes it one-to-one
// over the 256 byte values; the odd-even swap it causes keeps a stored file from showing its
// run structure to a casual look with a hex viewer.
namespace internal {
inline constexpr unsigned kSubstitutionFactor = 157;
inline constexpr unsigned kSubstitutionOffset = 58;

constexpr std::array<uint8_t, 256> MakeSubstitution() {
  std::array<uint8_t, 256> table{};
  for (unsigned x = 0; x < 256; ++x) {
    table[x] = uint8_t((kSubstitutionFactor * x + kSubstitutionOffset) & 0xFF);
  }
  return table;
}

constexpr std::array<uint8_t, 256> Invert(const std::array<uint8_t, 256>& forward) {
  std::array<uint8_t, 256> inverse{};
  for (unsigned x = 0; x < 256; ++x) inverse[forward[x]] = uint8_t(x);
  return inverse;
}
}  // namespace internal

inline constexpr std::array<uint8_t, 256> kRecordingSubstitution = internal::MakeSubstitution();
inline constexpr std::array<uint8_t, 256> kRecordingSubstitutionInverse =
    internal::Invert(kRecordingSubstitution);

constexpr uint8_t StoreCodeValue(uint8_t code_value) { return kRecordingSubstitution[code_value]; }
constexpr uint8_t LoadCodeValue(uint8_t stored) { return kRecordingSubstitutionInverse[stored]; }

// Turns the stored bytes after a signature back into samples, in pieces of any size: a run code
// at the end of one piece takes its sample from the first byte of the next. `substituted` is
// false for the coded kind that stores code values as they are.
class RunLengthDecoder {
 public:
  explicit RunLengthDecoder(bool substituted = true) : substituted_(substituted) {}

  void Feed(std::span<const uint8_t> stored, std::vector<uint8_t>& samples);
  // A run code was the last byte fed: it has no sample (yet).
  bool RunCodePending() const { return pending_run_length_ >= 0; }
  // Run codes the recorder never writes (lengths 0 and 1, or an odd byte where a run's sample
  // belongs) seen so far; they are decoded as the reading rules say all the same.
  size_t Irregular() const { return irregular_; }

 private:
  uint8_t CodeValue(uint8_t stored) const { return substituted_ ? LoadCodeValue(stored) : stored; }

  bool substituted_;
  int pending_run_length_ = -1;
  size_t irregular_ = 0;
};

struct DecodedRecording {
  bool signature_matches = false;
  std::vector<uint8_t> samples;  // empty without the signature
  bool ends_in_run_code = false;
  size_t irregular_codes = 0;
};

// A whole recording file as it lies on disk.
DecodedRecording DecodeRecording(std::span<const uint8_t> file_bytes);

}  // namespace common
