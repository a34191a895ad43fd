// SPDX-License-Identifier: MIT
// A call's audio as the box sends it, sample after sample from the call's first one: sources are
// generated as the frames go out, so an hour-long tone costs no memory and a frame no allocation.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/linebox/box_program.h"
#include "platform/linebox/private/random.h"
#include "platform/linebox/private/speech_voice.h"

namespace linebox {

class SampleStream {
 public:
  // Back to the first sample of `source`, which must outlive the stream's use of it.
  void Reset(const Source& source);
  void Generate(uint8_t* out, int count);
  void Skip(int64_t count);

 private:
  Source::Kind kind_ = Source::Kind::kQuiet;
  const std::vector<uint8_t>* wav_ = nullptr;
  int64_t position_ = 0;
  uint32_t phase_ = 0;
  uint32_t phase_step_ = 0;
  Random random_;
  SpeechVoice voice_;
};

}  // namespace linebox
