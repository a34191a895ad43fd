// SPDX-License-Identifier: MIT
#include "viewer/conversion.h"

#include <array>
#include <vector>

#include "viewer/private/file_services.h"

namespace viewer {
namespace {

constexpr size_t kOutputBufferBytes = 4096;

// Gathers decoded samples and writes only full 4096-byte buffers until the last one, so a
// run-length file of any length costs the same small buffer.
class OutputBuffer {
 public:
  explicit OutputBuffer(int32_t wav_handle) : wav_handle_(wav_handle) {
    samples_.reserve(kOutputBufferBytes + 255);
  }

  std::vector<uint8_t>& Samples() { return samples_; }

  void WriteFull() {
    size_t at = 0;
    while (samples_.size() - at >= kOutputBufferBytes) {
      files::Write(wav_handle_, samples_.data() + at, int32_t(kOutputBufferBytes));
      at += kOutputBufferBytes;
    }
    samples_.erase(samples_.begin(), samples_.begin() + long(at));
  }

  void WriteRest() {
    if (!samples_.empty()) files::Write(wav_handle_, samples_.data(), int32_t(samples_.size()));
    samples_.clear();
  }

 private:
  int32_t wav_handle_;
  std::vector<uint8_t> samples_;
};

}  // namespace

RecordingKind DetectRecordingKind(int32_t recording_handle) {
  std::array<uint8_t, kWavHeaderBytes> start{};
  files::Seek(recording_handle, 0);
  int32_t got = files::Read(recording_handle, start.data(), int32_t(start.size()));
  std::span<const uint8_t> read(start.data(), size_t(got > 0 ? got : 0));
  if (KindOfFileStart(read) == kKindWav) return kKindWav;
  // The signature is read again into a field of zero bytes, so a short file leaves zeros at
  // its end.
  KindSignature field{};
  files::Seek(recording_handle, 0);
  got = files::Read(recording_handle, field.data(), int32_t(field.size()));
  return KindOfFileStart(field);
}

void WriteWavHeader(int32_t wav_handle, uint32_t data_bytes) {
  auto header = MakeWavHeader(data_bytes);
  files::Seek(wav_handle, 0);
  files::Write(wav_handle, header.data(), int32_t(header.size()));
}

void CloseIfOpen(int32_t& handle) {
  if (handle > 0) {
    files::Close(handle);
    handle = -1;
  }
}

RecordingKind ConvertOpenFiles(int32_t recording_handle, int32_t wav_handle) {
  RecordingKind kind = DetectRecordingKind(recording_handle);
  int64_t recording_bytes = files::Size(recording_handle);
  int64_t start = 0;
  switch (kind) {
    case kKindWav:
      break;
    case kKindRaw:
      WriteWavHeader(wav_handle, uint32_t(recording_bytes));
      break;
    case kKindSubstituted:
      WriteWavHeader(wav_handle, uint32_t(recording_bytes - int64_t(kKindSignatureBytes)));
      start = kKindSignatureBytes;
      break;
    case kKindCountCoded:
    case kKindRecorder:
    case kKindRunLengthPlain:
      WriteWavHeader(wav_handle, 0);
      start = kKindSignatureBytes;
      break;
    case kKindUndecodable:
      return kind;
  }
  files::Seek(recording_handle, start);
  RecordingDecoder decoder(kind);
  OutputBuffer output(wav_handle);
  std::array<uint8_t, kReadBlockBytes> block;
  int32_t got;
  do {
    got = files::Read(recording_handle, block.data(), kReadBlockBytes);
    if (got > 0) {
      decoder.Feed(std::span(block.data(), size_t(got)), output.Samples());
      output.WriteFull();
    }
  } while (got == kReadBlockBytes);
  output.WriteRest();
  if (kind == kKindCountCoded || kind == kKindRecorder || kind == kKindRunLengthPlain) {
    WriteWavHeader(wav_handle, uint32_t(files::Size(wav_handle) - int64_t(kWavHeaderBytes)));
  }
  return kind;
}

}  // namespace viewer
