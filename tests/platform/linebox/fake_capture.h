// SPDX-License-Identifier: MIT
// A capture device of the test's own making: every channel's samples from a function of the
// channel and the frame's time, optionally paced by a clock of the test (as a sound card's
// crystal paces it) and failing after a given frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/linebox/capture_device.h"

namespace linebox_test {

struct FakeCapturePlan {
  int channels = 8;
  int rate_hz = 8000;
  // Channel from 0, time in seconds of the device's own clock.
  std::function<float(int channel, double seconds)> signal = [](int, double) { return 0.0f; };
  // Paced devices have produced `clock_ns() * true_rate_hz / 1e9` frames; unpaced ones give
  // whatever is asked for.
  std::function<int64_t()> clock_ns;
  double true_rate_hz = 0;         // 0: rate_hz
  int64_t buffer_frames = 4000;    // a paced device overruns past this
  int64_t fail_after_frames = -1;  // -1: never
  int fail_on_open = 0;            // only the device of that open (from 1) fails; 0: every one
  // Whether an open succeeds now; counted in `opens`.
  std::function<bool()> present = [] { return true; };
};

struct FakeCaptureLog {
  int opens = 0;
  int64_t frames_read = 0;
  uint64_t overruns = 0;
};

class FakeCapture : public linebox::CaptureDevice {
 public:
  FakeCapture(const FakeCapturePlan& plan, FakeCaptureLog& log) : spec_(plan), log_(log) {}
  int Channels() const override { return spec_.channels; }
  int RateHz() const override { return spec_.rate_hz; }
  uint64_t Overruns() const override { return overruns_; }

  int Read(float* interleaved, int frames, std::string& fault) override {
    if (spec_.fail_after_frames >= 0 && at_ >= spec_.fail_after_frames) {
      fault = "No such device";
      return -1;
    }
    int64_t ready = frames;
    if (std::optional<int64_t> pending = PendingFrames())
      ready = std::min<int64_t>(ready, *pending);
    if (spec_.fail_after_frames >= 0) ready = std::min(ready, spec_.fail_after_frames - at_);
    for (int64_t i = 0; i < ready; ++i, ++at_) {
      const double seconds = double(at_) / TrueRate();
      for (int c = 0; c < spec_.channels; ++c) *interleaved++ = spec_.signal(c, seconds);
    }
    log_.frames_read += ready;
    return int(ready);
  }

  std::optional<int64_t> PendingFrames() override {
    if (!spec_.clock_ns) return std::nullopt;
    const int64_t made = int64_t(double(spec_.clock_ns() - opened_ns_) * TrueRate() / 1e9);
    int64_t pending = made - at_ - lost_;
    if (pending > spec_.buffer_frames) {  // an overrun: the device's buffer starts afresh
      ++overruns_;
      ++log_.overruns;
      lost_ += pending;
      pending = 0;
    }
    return pending;
  }

  void MarkOpened() { opened_ns_ = spec_.clock_ns ? spec_.clock_ns() : 0; }

 private:
  double TrueRate() const { return spec_.true_rate_hz > 0 ? spec_.true_rate_hz : spec_.rate_hz; }

  FakeCapturePlan spec_;
  FakeCaptureLog& log_;
  int64_t at_ = 0;
  int64_t lost_ = 0;
  int64_t opened_ns_ = 0;
  uint64_t overruns_ = 0;
};

// An opener for CaptureSettings::open; the log outlives the settings' use.
inline linebox::CaptureOpener FakeOpener(const FakeCapturePlan& plan, FakeCaptureLog& log) {
  return [plan, &log](const std::string&, int channels,
                      std::string& error) -> std::unique_ptr<linebox::CaptureDevice> {
    if (!plan.present()) {
      error = "cannot be opened for capture: No such file or directory";
      return nullptr;
    }
    if (channels > plan.channels) {
      error = "has " + std::to_string(plan.channels) + " capture channels";
      return nullptr;
    }
    ++log.opens;
    FakeCapturePlan opened = plan;
    if (plan.fail_on_open > 0 && log.opens != plan.fail_on_open) opened.fail_after_frames = -1;
    auto device = std::make_unique<FakeCapture>(opened, log);
    device->MarkOpened();
    return device;
  };
}

inline float Sine(double hz, double dbfs, double seconds) {
  return float(std::pow(10, dbfs / 20) * std::sin(2 * 3.14159265358979323846 * hz * seconds));
}

}  // namespace linebox_test
