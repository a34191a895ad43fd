// SPDX-License-Identifier: MIT
#include "platform/linebox/private/sample_stream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/linebox/frame_format.h"

namespace linebox {
namespace {

constexpr int kSineSteps = 1024;
constexpr double kToneSwing = 100;  // a loud but unclipped test tone

class SineTable {
 public:
  SineTable() {
    for (int i = 0; i < kSineSteps; ++i) {
      double level = kQuietLevel + kToneSwing * std::sin(2 * std::numbers::pi * i / kSineSteps);
      table_[i] = uint8_t(std::lround(level));
    }
  }
  uint8_t At(uint32_t phase) const { return table_[phase >> 22]; }

 private:
  std::array<uint8_t, kSineSteps> table_;
};

const SineTable& Sine() {
  static const SineTable table;
  return table;
}

}  // namespace

void SampleStream::Reset(const Source& source) {
  kind_ = source.kind;
  wav_ = source.samples.get();
  position_ = 0;
  phase_ = 0;
  phase_step_ = uint32_t(std::llround(source.tone_hz / kSampleRateHz * 4294967296.0));
  random_.Seed(source.seed);
  if (kind_ == Source::Kind::kSpeech) voice_.Reset(source.seed);
}

void SampleStream::Generate(uint8_t* out, int count) {
  switch (kind_) {
    case Source::Kind::kWav: {
      // Past the end of its recording the caller is still on the line, quiet.
      int64_t size = wav_ ? int64_t(wav_->size()) : 0;
      int from_file = int(std::clamp<int64_t>(size - position_, 0, count));
      if (from_file > 0) std::memcpy(out, wav_->data() + position_, size_t(from_file));
      std::fill(out + from_file, out + count, kQuietLevel);
      break;
    }
    // The state is worked on in a local: a byte written through `out` may, for all the compiler
    // knows, be part of this object, and would make it store and load the state per sample.
    case Source::Kind::kTone: {
      const SineTable& sine = Sine();
      uint32_t phase = phase_;
      for (int i = 0; i < count; ++i, phase += phase_step_) out[i] = sine.At(phase);
      phase_ = phase;
      break;
    }
    case Source::Kind::kNoise: {
      Random random = random_;
      for (int i = 0; i < count; ++i) out[i] = uint8_t(random.Next() >> 24);
      random_ = random;
      break;
    }
    case Source::Kind::kQuiet:
      std::fill(out, out + count, kQuietLevel);
      break;
    case Source::Kind::kSpeech:
      voice_.Generate(out, count);
      break;
  }
  position_ += count;
}

void SampleStream::Skip(int64_t count) {
  std::array<uint8_t, 1024> scrap;
  while (count > 0) {
    int step = int(std::min<int64_t>(count, scrap.size()));
    Generate(scrap.data(), step);
    count -= step;
  }
}

}  // namespace linebox
