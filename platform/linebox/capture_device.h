// SPDX-License-Identifier: MIT
// A multi-channel capture device as the box's capture source sees it: interleaved samples in
// [-1, 1) at the device's own rate, read without waiting. The ALSA one is the real thing; tests
// and benchmarks plug in devices of their own through CaptureOpener.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace linebox {

class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;
  virtual int Channels() const = 0;
  virtual int RateHz() const = 0;
  // Up to `frames` frames that are ready now; 0 when none is. -1 when the device has failed for
  // good (gone, unplugged, an error that recovery does not cure), with the reason in `fault`.
  // An overrun is recovered here and counted, never a failure.
  virtual int Read(float* interleaved, int frames, std::string& fault) = 0;
  // Frames waiting on the device; nothing for a device that is not paced by a clock of its own
  // (a file that gives whatever is asked for), where there is no drift to steer.
  virtual std::optional<int64_t> PendingFrames() { return std::nullopt; }
  virtual uint64_t Overruns() const { return 0; }
  // What the device settled on, for the level meter and for error lines: "S16_LE 48000 Hz".
  virtual std::string Description() const { return {}; }
};

// Opens `device` for capture with `channels` channels (0: as many as it has, at most eight);
// nullptr with the device's reason in `error`.
using CaptureOpener = std::function<std::unique_ptr<CaptureDevice>(
    const std::string& device, int channels, std::string& error)>;

// Through the ALSA library: 16-bit little-endian at 8000 Hz first, else what the device offers.
std::unique_ptr<CaptureDevice> OpenAlsaCapture(const std::string& device, int channels,
                                               std::string& error);

// Through a PulseAudio (or PipeWire) server, the one libpulse's own configuration and
// PULSE_SERVER name: the source of that name with its own channels, channel map, rate and
// sample format, never remixed, resampled or moved to another source. A source that goes away
// or is suspended fails the stream.
std::unique_ptr<CaptureDevice> OpenPulseCapture(const std::string& source, int channels,
                                                std::string& error);

}  // namespace linebox
