// SPDX-License-Identifier: MIT
// Streaming rate conversion of a capture device's lines to the box's 7860 samples per second,
// band-limited to the telephone's 3.4 kHz: a polyphase windowed-sinc (Kaiser) filter whose pass
// band ends at 3.4 kHz and whose stop band (60 dB down, more than an 8-bit line shows) begins at
// 4.2 kHz, so what lies above the line's Nyquist frequency barely folds back into it, and
// nothing folds below 3.66 kHz. The ratio can be trimmed by a few hundred parts per million to
// follow a sound card whose crystal runs apart from the host's clock.
#pragma once

#include <cstdint>
#include <vector>

namespace linebox {

class LineResampler {
 public:
  LineResampler(int input_rate_hz, int lines);

  // Appends one input frame per `stride` values; line i takes value `channel_of_line[i]`.
  void Push(const float* interleaved, int frames, int stride, const int* channel_of_line);
  // Input frames still missing for the next `outputs` output samples (0 when they are there).
  int64_t FramesMissing(int outputs) const;
  // Input frames held beyond what the next output sample needs.
  int64_t FramesAhead() const;
  // One output sample of every line; only when FramesMissing(1) == 0.
  void Produce(float* out);
  // Leaves out the next `frames` input frames, at most FramesAhead(): the output goes on from
  // the input that follows them, at the same phase.
  void Skip(int64_t frames);
  // Trims the ratio: > 0 consumes the input faster.
  void SetTrim(double trim) { step_ = nominal_step_ * (1 + trim); }
  // Empties the buffers, as at the start.
  void Reset();
  int HalfTaps() const { return half_taps_; }

 private:
  void Compact();

  double nominal_step_;  // input samples per output sample
  double step_;
  int lines_;
  int half_taps_;
  int taps_;
  std::vector<float> table_;  // kPhases rows of taps_
  std::vector<std::vector<float>> input_;
  double position_ = 0;  // of the next output sample, in input samples from input_[*][0]
};

}  // namespace linebox
