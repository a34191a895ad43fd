// SPDX-License-Identifier: MIT
// The one reading of WAV files that the line box and the player share.
#include "platform/host/wav_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/wav_builder.h"

namespace {

using host::WavFault;
using host::WavHeader;
using test_support::BuildWav;
using test_support::Bytes;
using test_support::FormatBody;
using test_support::RiffWave;

constexpr uint64_t kPlainDataAt = 44;  // RIFF head 12, "fmt " 8 + 16, "data" head 8

Bytes WithByte(Bytes file, size_t at, uint8_t value) {
  file[at] = value;
  return file;
}

Bytes CutFront(Bytes bytes, size_t count) {
  bytes.erase(bytes.begin(), bytes.begin() + ptrdiff_t(count));
  return bytes;
}

Bytes CutTo(Bytes file, size_t size) {
  file.resize(size);
  return file;
}

struct Taken {
  const char* what;
  Bytes file;
  uint16_t channels, bits, block_align;
  uint32_t rate_hz;
  uint64_t data_offset, data_bytes, frames;
};

TEST(WavReader, TakesPcmInEveryLayoutAndFindsItsData) {
  const Bytes ramp = {1, 2, 3, 4, 5, 6, 7, 8};
  Bytes cut = BuildWav({.channels = 2, .bits = 16, .frames = 1000, .declared_data = 400000});
  cut.push_back(0x11);  // half a frame more
  Bytes three_data = RiffWave({{"fmt ", FormatBody({})}, {"data", ramp}, {"data", {9, 9}}});
  Bytes odd_first = RiffWave({{"junk", {1, 2, 3}}, {"fmt ", FormatBody({})}, {"data", ramp}});
  Bytes endless = RiffWave({{"fmt ", FormatBody({})}, {"data", ramp, 0xFFFFFFFF}});
  const Taken rows[] = {
      {"8-bit mono", BuildWav({.frames = 10}), 1, 8, 1, 8000, kPlainDataAt, 10, 10},
      {"24-bit, 6 channels, extensible, a LIST chunk before the data",
       BuildWav({.channels = 6,
                 .rate_hz = 48000,
                 .bits = 24,
                 .frames = 5,
                 .extensible = true,
                 .extra_chunk = true}),
       6, 24, 18, 48000, kPlainDataAt + 24 + 12, 90, 5},
      {"12 bits in 16", BuildWav({.bits = 12, .frames = 3}), 1, 12, 2, 8000, kPlainDataAt, 6, 3},
      {"16 bits in 32", BuildWav({.channels = 2, .bits = 16, .frames = 2, .block_align = 8}), 2, 16,
       8, 8000, kPlainDataAt, 16, 2},
      {"data cut by the end of the file", cut, 2, 16, 4, 8000, kPlainDataAt, 4001, 1000},
      {"size of the data chunk not known when written", endless, 1, 8, 1, 8000, kPlainDataAt, 8, 8},
      {"data before fmt", RiffWave({{"data", ramp}, {"fmt ", FormatBody({})}}), 1, 8, 1, 8000, 20,
       8, 8},
      {"the first data chunk counts", three_data, 1, 8, 1, 8000, kPlainDataAt, 8, 8},
      {"an odd chunk is padded", odd_first, 1, 8, 1, 8000, kPlainDataAt + 12, 8, 8},
  };
  for (const Taken& row : rows) {
    SCOPED_TRACE(row.what);
    WavHeader header;
    ASSERT_EQ(host::ReadWavHeader(row.file, header), WavFault::kNone);
    EXPECT_EQ(header.format.channels, row.channels);
    EXPECT_EQ(header.format.bits_per_sample, row.bits);
    EXPECT_EQ(header.format.block_align, row.block_align);
    EXPECT_EQ(header.format.sample_rate_hz, row.rate_hz);
    EXPECT_EQ(header.format.ContainerBytes(), row.block_align / row.channels);
    EXPECT_EQ(header.data_offset, row.data_offset);
    EXPECT_EQ(header.data_bytes, row.data_bytes);
    EXPECT_EQ(header.Frames(), row.frames);
  }
}

struct Refused {
  const char* what;
  Bytes file;
  WavFault fault;
};

TEST(WavReader, RefusesWhatIsNotIntegerPcmOrIsBroken) {
  const Bytes plain = BuildWav({});
  Bytes short_format = FormatBody({});
  short_format.resize(14);
  Bytes extensible = FormatBody({.extensible = true});
  const Refused rows[] = {
      {"empty", {}, WavFault::kNotRiffWave},
      {"RIFF alone", CutTo(plain, 8), WavFault::kNotRiffWave},
      {"not RIFF", WithByte(plain, 0, 'X'), WavFault::kNotRiffWave},
      {"not WAVE", WithByte(plain, 8, 'A'), WavFault::kNotRiffWave},
      {"no chunks", CutTo(plain, 12), WavFault::kNoFormatChunk},
      {"data only", RiffWave({{"data", {1, 2}}}), WavFault::kNoFormatChunk},
      {"fmt of 14 bytes", RiffWave({{"fmt ", short_format}, {"data", {}}}),
       WavFault::kNoFormatChunk},
      {"fmt cut by the end of the file", CutTo(plain, 30), WavFault::kNoFormatChunk},
      {"no data", CutTo(BuildWav({.frames = 0}), 36), WavFault::kNoDataChunk},
      {"float", BuildWav({.format_tag = 3, .bits = 32}), WavFault::kNotPcm},
      {"a-law", BuildWav({.format_tag = 6}), WavFault::kNotPcm},
      {"extensible float", BuildWav({.format_tag = 3, .bits = 32, .extensible = true}),
       WavFault::kNotPcm},
      {"extensible header cut short", RiffWave({{"fmt ", CutTo(extensible, 39)}, {"data", {}}}),
       WavFault::kNotPcm},
      {"extensible of another family",
       RiffWave({{"fmt ", WithByte(extensible, 39, 0)}, {"data", {}}}), WavFault::kNotPcm},
      {"no channels", BuildWav({.channels = 0, .frames = 0}), WavFault::kBrokenFormat},
      {"rate 0", BuildWav({.rate_hz = 0}), WavFault::kBrokenFormat},
      {"block align not a whole container per channel",
       BuildWav({.channels = 2, .bits = 8, .block_align = 3}), WavFault::kBrokenFormat},
      {"16 bits in one byte", BuildWav({.channels = 2, .bits = 16, .block_align = 2}),
       WavFault::kBrokenFormat},
      {"5-byte containers", BuildWav({.bits = 40}), WavFault::kBrokenFormat},
      {"0 bits", BuildWav({.bits = 0, .block_align = 1}), WavFault::kBrokenFormat},
  };
  for (const Refused& row : rows) {
    SCOPED_TRACE(row.what);
    WavHeader header;
    EXPECT_EQ(host::ReadWavHeader(row.file, header), row.fault);
  }
}

TEST(WavReader, FaultsReadAsTheCallScriptReportsThem) {
  WavHeader header;
  ASSERT_EQ(
      host::ReadWavHeader(BuildWav({.format_tag = 3, .bits = 32, .extensible = true}), header),
      WavFault::kNotPcm);
  EXPECT_EQ(host::WavFaultText(WavFault::kNotPcm, header), "WAV file of format 65534, not PCM");
  EXPECT_EQ(host::WavFaultText(WavFault::kNotRiffWave, header), "not a RIFF WAVE file");
  EXPECT_EQ(host::WavFaultText(WavFault::kNoFormatChunk, header),
            "WAV file without a format chunk");
  EXPECT_EQ(host::WavFaultText(WavFault::kNoDataChunk, header), "WAV file without a data chunk");
  EXPECT_EQ(host::WavFaultText(WavFault::kBrokenFormat, header),
            "WAV file with a broken format chunk");
  EXPECT_EQ(host::WavFaultText(WavFault::kNone, header), "");
}

// A file of hours whose sound is never there: the walk may read the heads of its chunks and the
// format, nothing of the sound. `head` starts the file, `tail` ends it.
class HugeFile final : public host::WavSource {
 public:
  HugeFile(Bytes head, uint64_t sound_bytes, Bytes tail)
      : head_(std::move(head)), tail_at_(head_.size() + sound_bytes), tail_(std::move(tail)) {}
  uint64_t SizeBytes() override { return tail_at_ + tail_.size(); }
  size_t ReadAt(uint64_t offset, uint8_t* out, size_t count) override {
    count = size_t(std::min<uint64_t>(count, SizeBytes() - std::min(offset, SizeBytes())));
    for (size_t i = 0; i < count; ++i) out[i] = ByteAt(offset + i);
    bytes_read += count;
    return count;
  }
  uint64_t bytes_read = 0;

 private:
  uint8_t ByteAt(uint64_t at) const {
    if (at < head_.size()) return head_[at];
    return at >= tail_at_ ? tail_[at - tail_at_] : 0;
  }
  Bytes head_;
  uint64_t tail_at_;
  Bytes tail_;
};

TEST(WavReader, ReadsTheHeadsOfChunksAndNotTheirSound) {
  constexpr uint64_t kSoundBytes = 2'999'000'000;  // stereo 8-bit: half as many frames
  const Bytes format_chunk = CutFront(RiffWave({{"fmt ", FormatBody({.channels = 2})}}), 12);
  const Bytes data_head = CutFront(RiffWave({{"data", {}, kSoundBytes}}), 12);
  HugeFile format_first(
      RiffWave({{"fmt ", FormatBody({.channels = 2})}, {"data", {}, kSoundBytes}}), kSoundBytes,
      {});
  HugeFile format_last(RiffWave({{"data", {}, kSoundBytes}}), kSoundBytes, format_chunk);
  for (HugeFile* file : {&format_first, &format_last}) {
    WavHeader header;
    ASSERT_EQ(host::ReadWavHeader(*file, header), WavFault::kNone);
    EXPECT_EQ(header.Frames(), kSoundBytes / 2);
    EXPECT_LE(file->bytes_read, 12u + format_chunk.size() + data_head.size());
  }
}

struct SampleCase {
  Bytes bytes;
  float value;
};

TEST(WavReader, SamplesOfEveryContainerWidth) {
  const SampleCase rows[] = {
      {{0}, -1.0f},
      {{128}, 0.0f},
      {{192}, 0.5f},
      {{0x00, 0x80}, -1.0f},
      {{0x00, 0x40}, 0.5f},
      {{0xF0, 0x7F}, 0x7FF0 / 32768.0f},
      {{0x00, 0x00, 0xC0}, -0.5f},
      {{0x00, 0x00, 0x00, 0x40}, 0.5f},
      {{0xFF, 0xFF, 0xFF, 0xFF}, -1.0f / 2147483648.0f},
  };
  for (const SampleCase& row : rows) {
    SCOPED_TRACE(testing::Message() << row.bytes.size() << "-byte container");
    EXPECT_FLOAT_EQ(host::WavSampleValue(row.bytes.data(), int(row.bytes.size())), row.value);
  }
}

}  // namespace
