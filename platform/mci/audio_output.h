// SPDX-License-Identifier: MIT
// Where the samples of a play go. While an output sounds a play, the device's position is what the
// output reports as heard, so the slider and the end follow the sound even when the sound server
// lags; without an output (or when it cannot take the file) the device's clock moves the position
// in real time, so a machine without a sound device plays silently and in time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/mci/wave_file.h"

namespace mci {

class AudioOutput {
 public:
  struct Events {
    std::function<void()> drained;  // the last frame has been heard
    std::function<void()> failed;   // the output broke down while it sounded this start
  };
  virtual ~AudioOutput() = default;

  // Starts sounding sample frames [first_frame, end_frame) of `file`, replacing whatever was
  // sounding. The events come later, from the event loop. Returns false when the output cannot
  // take this file; the device then plays silently on its clock.
  virtual bool Start(const WaveFile& file, int64_t first_frame, int64_t end_frame,
                     Events events) = 0;
  // How much of the started frames has been heard, in nanoseconds of sound (pauses excluded);
  // once the output has broken down, what had been heard by then.
  virtual int64_t HeardNs() const = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Silences the output at once and lets go of the file.
  virtual void Stop() = 0;
};

// The host's default sound output through Qt Multimedia; nothing when the host has none, or when
// LINEREC_AUDIO=off is set (automatic runs that must stay quiet).
std::unique_ptr<AudioOutput> MakeHostAudioOutput();

}  // namespace mci
