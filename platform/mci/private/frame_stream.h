// SPDX-License-Identifier: MIT
// Sample frames of a WAV file as a sound output takes them: read from the file as the output
// pulls, converted to the output's sample type, channel count and rate. Sound cards of the host
// take only some formats (none takes 24-bit samples packed in three bytes), so every file goes
// through here.
#pragma once

#include <QFile>
#include <QIODevice>
#include <cstdint>
#include <vector>

#include "platform/mci/wave_file.h"

namespace mci {

enum class OutputSample { kUInt8, kInt16, kInt32, kFloat };

struct OutputFormat {
  int sample_rate_hz = 0;
  int channels = 0;
  OutputSample sample = OutputSample::kInt16;
  int BytesPerSample() const;
  int BytesPerFrame() const { return channels * BytesPerSample(); }
};

// One source sample of any width as a value in [-1, 1).
float DecodeSample(const uint8_t* bytes, int bits_per_sample);
void EncodeSample(float value, OutputSample sample, uint8_t* bytes);

class FrameStream final : public QIODevice {
 public:
  FrameStream(const WaveFile& file, int64_t first_frame, int64_t end_frame, OutputFormat out);
  bool OpenSource();  // false when the file cannot be read

  bool isSequential() const override { return true; }
  bool atEnd() const override;
  bool ReadFailed() const { return read_failed_; }
  // Bytes of output frames handed to the output so far.
  int64_t DeliveredBytes() const { return delivered_bytes_; }

 protected:
  qint64 readData(char* data, qint64 max_bytes) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  bool Refill();

  WaveFile source_;
  OutputFormat out_;
  QFile file_;
  int64_t first_frame_;
  int64_t frames_left_;        // source frames not yet read from the file
  std::vector<float> window_;  // decoded source frames, interleaved
  int64_t window_frames_ = 0;
  double at_frame_ = 0;  // where in the window the next output frame is taken
  double step_frames_;   // source frames per output frame
  bool read_failed_ = false;
  int64_t delivered_bytes_ = 0;
};

}  // namespace mci
