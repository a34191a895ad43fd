// SPDX-License-Identifier: MIT
#include "platform/mci/private/frame_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mci {
namespace {

constexpr int64_t kReadFrames = 4096;

}  // namespace

int OutputFormat::BytesPerSample() const {
  switch (sample) {
    case OutputSample::kUInt8:
      return 1;
    case OutputSample::kInt16:
      return 2;
    case OutputSample::kInt32:
    case OutputSample::kFloat:
      return 4;
  }
  return 2;
}

float DecodeSample(const uint8_t* bytes, int bits_per_sample) {
  switch (bits_per_sample) {
    case 8:  // the only unsigned width, centred on 128
      return (bytes[0] - 128) / 128.0f;
    case 16:
      return static_cast<int16_t>(bytes[0] | bytes[1] << 8) / 32768.0f;
    case 24: {
      int32_t value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) << 8 |
                                           static_cast<uint32_t>(bytes[1]) << 16 |
                                           static_cast<uint32_t>(bytes[2]) << 24);
      return static_cast<float>(value / 2147483648.0);
    }
    default: {
      int32_t value = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                           static_cast<uint32_t>(bytes[3]) << 24);
      return static_cast<float>(value / 2147483648.0);
    }
  }
}

void EncodeSample(float value, OutputSample sample, uint8_t* bytes) {
  double v = std::clamp<double>(value, -1.0, 1.0);
  switch (sample) {
    case OutputSample::kUInt8:
      bytes[0] = static_cast<uint8_t>(std::clamp(std::lround(v * 128.0) + 128, 0L, 255L));
      return;
    case OutputSample::kInt16: {
      auto s = static_cast<int16_t>(std::clamp(std::lround(v * 32768.0), -32768L, 32767L));
      std::memcpy(bytes, &s, sizeof s);
      return;
    }
    case OutputSample::kInt32: {
      auto s = static_cast<int32_t>(
          std::clamp<int64_t>(std::llround(v * 2147483648.0), INT32_MIN, INT32_MAX));
      std::memcpy(bytes, &s, sizeof s);
      return;
    }
    case OutputSample::kFloat: {
      float f = static_cast<float>(v);
      std::memcpy(bytes, &f, sizeof f);
      return;
    }
  }
}

FrameStream::FrameStream(const WaveFile& file, int64_t first_frame, int64_t end_frame,
                         OutputFormat out)
    : source_(file),
      out_(out),
      file_(QString::fromStdString(file.host_path)),
      first_frame_(first_frame),
      frames_left_(std::max<int64_t>(0, end_frame - first_frame)),
      step_frames_(static_cast<double>(file.format.sample_rate_hz) / out.sample_rate_hz) {
  window_.reserve((kReadFrames + 1) * file.format.channels);
}

bool FrameStream::OpenSource() {
  if (!file_.open(QIODevice::ReadOnly) ||
      !file_.seek(source_.data_offset + first_frame_ * source_.format.block_align)) {
    return false;
  }
  return open(QIODevice::ReadOnly);
}

bool FrameStream::atEnd() const { return frames_left_ == 0 && at_frame_ >= window_frames_; }

// Keeps the last frame of the window so that interpolation across the seam of two reads sees
// both neighbours.
bool FrameStream::Refill() {
  if (frames_left_ == 0) return false;
  const int channels = source_.format.channels;
  int64_t keep = window_frames_ > 0 ? 1 : 0;
  if (keep) {
    std::copy_n(window_.end() - channels, channels, window_.begin());
    at_frame_ -= static_cast<double>(window_frames_ - 1);
  }
  const int64_t want = std::min(frames_left_, kReadFrames);
  std::vector<uint8_t> raw(want * source_.format.block_align);
  qint64 got = file_.read(reinterpret_cast<char*>(raw.data()), static_cast<qint64>(raw.size()));
  if (got < 0) {
    read_failed_ = true;
    got = 0;
  }
  const int64_t got_frames = got / source_.format.block_align;
  // A file cut short ends the play where its data ends.
  frames_left_ = got_frames < want ? 0 : frames_left_ - got_frames;
  const int bytes_per_sample = source_.format.bits_per_sample / 8;
  window_.resize((keep + got_frames) * channels);
  for (int64_t i = 0; i < got_frames * channels; ++i) {
    window_[keep * channels + i] =
        DecodeSample(&raw[i * bytes_per_sample], source_.format.bits_per_sample);
  }
  window_frames_ = keep + got_frames;
  return got_frames > 0;
}

qint64 FrameStream::readData(char* data, qint64 max_bytes) {
  const int in_channels = source_.format.channels;
  const int out_bytes = out_.BytesPerFrame();
  auto* out = reinterpret_cast<uint8_t*>(data);
  qint64 written = 0;
  while (written + out_bytes <= max_bytes) {
    while (at_frame_ + 1 >= window_frames_ && frames_left_ > 0) {
      if (!Refill()) break;
    }
    if (at_frame_ >= window_frames_) break;
    const auto base = static_cast<int64_t>(at_frame_);
    const auto next = std::min(base + 1, window_frames_ - 1);
    const float weight = static_cast<float>(at_frame_ - static_cast<double>(base));
    for (int c = 0; c < out_.channels; ++c) {
      // Mono goes to every output channel; extra source channels beyond the output's are mixed
      // into the last one the output has.
      float value = 0;
      int from = in_channels == 1 ? 0 : std::min(c, in_channels - 1);
      int to = (c == out_.channels - 1) ? in_channels : from + 1;
      if (in_channels == 1) to = 1;
      for (int k = from; k < to; ++k) {
        float a = window_[base * in_channels + k];
        float b = window_[next * in_channels + k];
        value += a + (b - a) * weight;
      }
      EncodeSample(value / static_cast<float>(to - from), out_.sample, out + written);
      written += out_.BytesPerSample();
    }
    at_frame_ += step_frames_;
  }
  if (written == 0 && read_failed_) return -1;
  delivered_bytes_ += written;
  return written;
}

}  // namespace mci
