// SPDX-License-Identifier: MIT
#include "viewer/conversion.h"

#include <array>
#include <vector>

#include "platform/winfs/sys_utils.h"

namespace viewer {
namespace {

constexpr size_t kOutputBufferBytes = 4096;

// A write the host cuts short is followed by one for the rest, so that a full disk is seen
// with its reason instead of as a short count.
bool WriteAll(int32_t handle, const uint8_t* bytes, int32_t count) {
  while (count > 0) {
    int32_t put = winfs::FileWrite(handle, bytes, count);
    if (put <= 0) return false;
    bytes += put;
    count -= put;
  }
  return true;
}

void FailWrite(ConversionResult& result) {
  result.fault = ConversionFault::kWrite;
  result.reason = winfs::LastErrorMessage();
}

// Gathers decoded samples and writes only full 4096-byte buffers until the last one, so a
// run-length file of any length costs the same small buffer. It counts what the WAV file holds,
// so that a recording that decodes to more than a WAV header can describe stops at the limit
// instead of filling the disk.
class OutputBuffer {
 public:
  OutputBuffer(int32_t wav_handle, int64_t wav_bytes, int64_t max_wav_bytes,
               ConversionResult& result)
      : wav_handle_(wav_handle),
        wav_bytes_(wav_bytes),
        max_wav_bytes_(max_wav_bytes),
        result_(result) {
    samples_.reserve(kOutputBufferBytes + 255);
  }

  std::vector<uint8_t>& Samples() { return samples_; }
  bool Stopped() const { return !result_.WavComplete(); }

  void WriteFull() {
    size_t at = 0;
    while (samples_.size() - at >= kOutputBufferBytes) {
      Put(samples_.data() + at, kOutputBufferBytes);
      at += kOutputBufferBytes;
    }
    samples_.erase(samples_.begin(), samples_.begin() + long(at));
  }

  void WriteRest() {
    if (!samples_.empty()) Put(samples_.data(), samples_.size());
    samples_.clear();
  }

 private:
  void Put(const uint8_t* bytes, size_t count) {
    if (Stopped()) return;
    if (wav_bytes_ + int64_t(count) > max_wav_bytes_) {
      result_.fault = ConversionFault::kTooLarge;
      return;
    }
    if (!WriteAll(wav_handle_, bytes, int32_t(count))) return FailWrite(result_);
    wav_bytes_ += int64_t(count);
  }

  int32_t wav_handle_;
  int64_t wav_bytes_;
  int64_t max_wav_bytes_;
  ConversionResult& result_;
  std::vector<uint8_t> samples_;
};

bool IsRunLength(RecordingKind kind) {
  return kind == kKindCountCoded || kind == kKindRecorder || kind == kKindRunLengthPlain;
}

// The header of kinds 2 to 6 and where their stored bytes start; kinds 2 and 3 know their
// length beforehand and are refused at once when no header can describe it. False when the
// conversion goes no further.
bool WriteStart(int32_t recording_handle, int32_t wav_handle, int64_t max_wav_bytes,
                ConversionResult& result, int64_t& start) {
  int64_t recording_bytes = winfs::GetFileSize(recording_handle);
  int64_t data_bytes = 0;
  start = kKindSignatureBytes;
  switch (result.kind) {
    case kKindWav:
      start = 0;
      if (recording_bytes > max_wav_bytes) result.fault = ConversionFault::kTooLarge;
      return result.WavComplete();
    case kKindRaw:
      start = 0;
      data_bytes = recording_bytes;
      break;
    case kKindSubstituted:
      data_bytes = recording_bytes - int64_t(kKindSignatureBytes);
      break;
    case kKindCountCoded:
    case kKindRecorder:
    case kKindRunLengthPlain:
      break;
    case kKindUndecodable:
      return false;
  }
  if (int64_t(kWavHeaderBytes) + data_bytes > max_wav_bytes) {
    result.fault = ConversionFault::kTooLarge;
    return false;
  }
  if (!WriteWavHeader(wav_handle, uint32_t(data_bytes))) FailWrite(result);
  return result.WavComplete();
}

void DecodeAll(int32_t recording_handle, RecordingKind kind, OutputBuffer& output,
               ConversionResult& result) {
  RecordingDecoder decoder(kind);
  std::array<uint8_t, kReadBlockBytes> block;
  int32_t got;
  do {
    got = winfs::FileRead(recording_handle, block.data(), kReadBlockBytes);
    if (got > 0) {
      decoder.Feed(std::span(block.data(), size_t(got)), output.Samples());
      output.WriteFull();
    }
  } while (got == kReadBlockBytes && !output.Stopped());
  if (got < 0) {
    result.fault = ConversionFault::kRead;
    result.reason = winfs::LastErrorMessage();
  }
  output.WriteRest();
}

}  // namespace

RecordingKind DetectRecordingKind(int32_t recording_handle) {
  std::array<uint8_t, kWavHeaderBytes> start{};
  winfs::FileSeek(recording_handle, 0, winfs::kSeekFromBeginning);
  int32_t got = winfs::FileRead(recording_handle, start.data(), int32_t(start.size()));
  std::span<const uint8_t> read(start.data(), size_t(got > 0 ? got : 0));
  if (KindOfFileStart(read) == kKindWav) return kKindWav;
  // The signature is read again into a field of zero bytes, so a short file leaves zeros at
  // its end.
  KindSignature field{};
  winfs::FileSeek(recording_handle, 0, winfs::kSeekFromBeginning);
  got = winfs::FileRead(recording_handle, field.data(), int32_t(field.size()));
  return KindOfFileStart(field);
}

bool WriteWavHeader(int32_t wav_handle, uint32_t data_bytes) {
  auto header = MakeWavHeader(data_bytes);
  return winfs::FileSeek(wav_handle, 0, winfs::kSeekFromBeginning) == 0 &&
         WriteAll(wav_handle, header.data(), int32_t(header.size()));
}

bool CloseIfOpen(int32_t& handle) {
  if (handle <= 0) return true;
  bool closed = winfs::FileClose(handle);
  handle = -1;
  return closed;
}

ConversionResult ConvertOpenFiles(int32_t recording_handle, int32_t wav_handle,
                                  int64_t max_wav_bytes) {
  ConversionResult result;
  result.kind = DetectRecordingKind(recording_handle);
  int64_t start = 0;
  if (!WriteStart(recording_handle, wav_handle, max_wav_bytes, result, start)) return result;
  if (winfs::FileSeek(recording_handle, start, winfs::kSeekFromBeginning) != start) {
    result.fault = ConversionFault::kRead;
    result.reason = winfs::LastErrorMessage();
    return result;
  }
  int64_t wav_bytes = result.kind == kKindWav ? 0 : int64_t(kWavHeaderBytes);
  OutputBuffer output(wav_handle, wav_bytes, max_wav_bytes, result);
  DecodeAll(recording_handle, result.kind, output, result);
  if (IsRunLength(result.kind) && !output.Stopped()) {
    int64_t wav_size = winfs::GetFileSize(wav_handle);
    if (!WriteWavHeader(wav_handle, uint32_t(wav_size - int64_t(kWavHeaderBytes)))) {
      FailWrite(result);
    }
  }
  return result;
}

}  // namespace viewer
