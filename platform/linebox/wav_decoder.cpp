// SPDX-License-Identifier: MIT
#include "platform/linebox/private/wav_decoder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/host/wav_format.h"
#include "platform/linebox/frame_format.h"
#include "platform/linebox/private/resampler.h"

namespace linebox {
namespace {

constexpr int64_t kLongestLineSamples = kLongestWavHours * 3600 * kSampleRateHz;
// Samples are mixed down a piece at a time, so the file's bytes never sit in memory beside
// their converted form.
constexpr size_t kPieceBytes = size_t{1} << 16;

bool IsLineFormat(const host::WavFormat& format) {
  return format.channels == 1 && format.ContainerBytes() == 1 &&
         format.sample_rate_hz == kSampleRateHz;
}

// What ResampleToLine makes of `frames` at `rate_hz`; wider than 64 bits for a header's claims.
__int128 LineSamples(uint32_t rate_hz, uint64_t frames) {
  return __int128(frames) * kSampleRateHz / rate_hz;
}

// The line carries one channel: every frame becomes the mean of its channels.
void MixDown(const uint8_t* data, size_t frames, const host::WavFormat& format, float* mono) {
  const int container = format.ContainerBytes();
  const uint8_t* frame = data;
  for (size_t i = 0; i < frames; ++i, frame += format.block_align) {
    double sum = 0;
    for (int c = 0; c < format.channels; ++c) {
      sum += host::WavSampleValue(frame + c * container, container);
    }
    mono[i] = float(sum / format.channels);
  }
}

bool ReadMono(host::WavFileSource& file, const host::WavHeader& header, std::vector<float>& mono) {
  const size_t frames = size_t(header.Frames());
  const size_t piece_frames = std::max<size_t>(1, kPieceBytes / header.format.block_align);
  std::vector<uint8_t> piece(piece_frames * header.format.block_align);
  mono.resize(frames);
  for (size_t done = 0; done < frames;) {
    const size_t count = std::min(piece_frames, frames - done);
    const size_t bytes = count * header.format.block_align;
    if (file.ReadAt(header.data_offset + done * header.format.block_align, piece.data(), bytes) !=
        bytes) {
      return false;
    }
    MixDown(piece.data(), count, header.format, mono.data() + done);
    done += count;
  }
  return true;
}

}  // namespace

std::string LineWavFault(uint32_t rate_hz, uint64_t frames) {
  if (rate_hz < kLowestWavRateHz) {
    return "WAV file at " + std::to_string(rate_hz) + " Hz, below " +
           std::to_string(kLowestWavRateHz) + " Hz";
  }
  const __int128 samples = LineSamples(rate_hz, frames);
  if (samples <= kLongestLineSamples) return "";
  // In tenths of an hour, rounded up, so that a file just past the bound does not read as on it.
  constexpr int64_t kSamplesPerTenth = 360 * kSampleRateHz;
  const auto tenths = int64_t((samples + kSamplesPerTenth - 1) / kSamplesPerTenth);
  return "WAV file of " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
         " hours, over " + std::to_string(kLongestWavHours) + " hours";
}

WavRead ReadWavForLine(const std::string& host_path, std::vector<uint8_t>& samples,
                       std::string& error) {
  std::error_code code;
  if (host_path.empty() || !std::filesystem::is_regular_file(host_path, code)) {
    return WavRead::kUnreadable;
  }
  // The header is judged before the samples are read: a file may claim, or hold, far more than
  // a line can take.
  std::ifstream in(host_path, std::ios::binary);
  if (!in) return WavRead::kUnreadable;
  host::WavFileSource file(in);
  host::WavHeader header;
  const host::WavFault fault = host::ReadWavHeader(file, header);
  if (fault != host::WavFault::kNone) {
    error = host::WavFaultText(fault, header);
    return WavRead::kRefused;
  }
  error = LineWavFault(header.format.sample_rate_hz, header.Frames());
  if (!error.empty()) return WavRead::kRefused;
  const size_t frames = size_t(header.Frames());
  if (!IsLineFormat(header.format) && header.Frames() > kMostConvertedFrames) {
    error = "WAV file of " + std::to_string(header.Frames()) + " frames to convert, over " +
            std::to_string(kMostConvertedFrames);
    return WavRead::kRefused;
  }
  if (IsLineFormat(header.format)) {
    samples.resize(frames);
    return file.ReadAt(header.data_offset, samples.data(), frames) == frames ? WavRead::kDone
                                                                             : WavRead::kUnreadable;
  }
  std::vector<float> mono;
  if (!ReadMono(file, header, mono)) return WavRead::kUnreadable;
  samples = ResampleToLine(mono, header.format.sample_rate_hz);
  return WavRead::kDone;
}

}  // namespace linebox
