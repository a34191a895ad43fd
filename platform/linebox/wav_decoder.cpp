// SPDX-License-Identifier: MIT
#include "platform/linebox/private/wav_decoder.h"

#include "platform/host/wav_format.h"
#include "platform/linebox/frame_format.h"
#include "platform/linebox/private/resampler.h"

namespace linebox {
namespace {

bool IsLineFormat(const host::WavFormat& format) {
  return format.channels == 1 && format.ContainerBytes() == 1 &&
         format.sample_rate_hz == kSampleRateHz;
}

// The line carries one channel: every frame becomes the mean of its channels.
std::vector<float> MixDown(const uint8_t* data, size_t frames, const host::WavFormat& format) {
  const int container = format.ContainerBytes();
  std::vector<float> mono(frames);
  const uint8_t* frame = data;
  for (size_t i = 0; i < frames; ++i, frame += format.block_align) {
    double sum = 0;
    for (int c = 0; c < format.channels; ++c) {
      sum += host::WavSampleValue(frame + c * container, container);
    }
    mono[i] = float(sum / format.channels);
  }
  return mono;
}

}  // namespace

bool DecodeWavForLine(const std::vector<uint8_t>& file, std::vector<uint8_t>& samples,
                      std::string& error) {
  host::WavHeader header;
  const host::WavFault fault = host::ReadWavHeader(file, header);
  if (fault != host::WavFault::kNone) {
    error = host::WavFaultText(fault, header);
    return false;
  }
  const uint8_t* data = file.data() + header.data_offset;
  const size_t frames = header.Frames();
  if (IsLineFormat(header.format)) {
    samples.assign(data, data + frames);
    return true;
  }
  samples = ResampleToLine(MixDown(data, frames, header.format), header.format.sample_rate_hz);
  return true;
}

}  // namespace linebox
