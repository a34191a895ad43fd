// SPDX-License-Identifier: MIT
// The box's lines from a capture device: read in the box's own frame events, converted to the
// line's 7860 Hz (band-limited to 3.4 kHz, DC removed, the line's gain, fixed or automatic), and
// sent while the line's VOX holds it active. The audio goes out delayed by the VOX's decision
// time, so a call begins with its first syllable. The device's clock is followed by trimming the
// conversion ratio from the fill of the input buffer; what a stalled host left piled up is left
// out in one piece. A device that fails leaves the box's lines silent and its status line still,
// and is opened again every few seconds until it comes back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/linebox/capture_settings.h"
#include "platform/linebox/line_source.h"
#include "platform/linebox/vox.h"

namespace linebox {

class LineResampler;

struct CaptureCounts {
  uint64_t failures = 0;        // the device failed (or could not be opened again)
  uint64_t opens = 0;           // successful opens
  uint64_t overruns = 0;        // of the devices opened so far, recovered
  uint64_t gap_samples = 0;     // line samples the device had not delivered when they were due
  int64_t most_ahead = 0;       // input frames held ahead of need, at most
  uint64_t backlogs = 0;        // host stalls whose backlog was left out
  uint64_t skipped_frames = 0;  // input frames left out so
  double skipped_s = 0;         // and the seconds of sound they held
};

class CaptureLines : public LineSource {
 public:
  static constexpr int64_t kReopenPeriodSamples = 3 * kSampleRateHz;
  // A device that has left the lines without input this long is taken for failed, even when
  // each of its errors was one that recovery cures (an overrun at every read). A sound server
  // may take a second or more to deliver the first input of a stream; that wait is longer.
  static constexpr int64_t kStallSamples = 2 * kSampleRateHz;
  static constexpr int64_t kFirstInputSamples = 5 * kSampleRateHz;

  // `capture` has been through ResolveCapture, or ResolveCaptureOrWait: then the lines are
  // none until the device has been opened.
  explicit CaptureLines(const CaptureSettings& capture);
  ~CaptureLines() override;

  void Start() override;
  void TakeFrame(int64_t k, FrameSamples& lines) override;
  bool Working() const override { return device_ != nullptr; }

  int Lines() const { return int(lines_.size()); }
  double LevelDbfs(int line) const { return lines_[size_t(line)].vox.LevelDbfs(); }
  bool Active(int line) const { return lines_[size_t(line)].vox.Active(); }
  double ThresholdDbfs(int line) const { return capture_.lines[size_t(line)].vox.threshold_dbfs; }
  // Of what went to the 8-bit line since the start: the highest peak (dBFS, a full-scale sine's
  // peak at 0), and the samples past the line's range, which it holds at 0 or 255.
  double PeakDbfs(int line) const;
  uint64_t ClippedSamples(int line) const { return lines_[size_t(line)].clipped; }
  // The automatic gain now (0 with LINEBOX_AGC off).
  double AgcGainDb(int line) const;
  const CaptureCounts& Counts() const { return counts_; }
  // Why the device last failed; "" while it never has.
  const std::string& LastFault() const { return fault_; }
  // While the device is not working, why, naming the device as the host does ("ALSA device
  // 'hw:CARD=USB' cannot be opened for capture: No such device"); "" while it works.
  std::string FaultReason() const;
  // The device as opened ("S16_LE 8000 Hz, 8 channels"), "" while none is.
  std::string DeviceDescription() const;
  // The conversion ratio's trim now, for the drift benchmark and tests.
  double Trim() const { return trim_; }

 private:
  struct Line {
    Line(const CaptureLine& settings, int rate_hz);
    // The automatic gain's output for `sample`; it learns and moves only while `sounding`.
    float Controlled(float sample, bool sounding);
    void Measure(float sample);

    Vox vox;
    float gain;  // the fixed gain: 1 with the AGC on
    bool agc;
    float agc_ceiling;
    float agc_gain = 1;
    float speech_power = 0;      // the mean square of the sounding samples, averaged
    float speech_weight = 0;     // how much of that average has been filled
    float dc_input = 0;          // the last sample into the DC blocker
    float dc_output = 0;         // and the last out of it
    std::vector<uint8_t> delay;  // the line's samples since the VOX's decision time
    size_t delay_at = 0;
    float peak = 0;
    uint64_t clipped = 0;
  };

  void TakeLines();
  void Open(int64_t sample);
  void Prime(int64_t sample);
  // `fault` in the device's words, `reason` with the device as its subject.
  void Fail(int64_t sample, const std::string& fault, const std::string& reason);
  bool ReadInput(int outputs, int64_t sample);
  void Steer();
  bool Backlogged(int64_t lowest);
  void ProduceSample(int j, FrameSamples& lines);

  CaptureSettings capture_;
  std::unique_ptr<CaptureDevice> device_;
  std::unique_ptr<LineResampler> resampler_;
  std::vector<Line> lines_;
  std::vector<int> channel_of_line_;
  std::vector<float> scratch_;
  std::vector<float> produced_;
  int64_t reserve_frames_ = 0;  // input held back against the device's bursts (paced devices)
  bool primed_ = false;
  int64_t primed_at_sample_ = 0;  // the lines go on no sooner than this
  double average_lowest_ = 0;     // input frames in hand at the low point of a window, averaged
  int64_t window_lowest_ = 0;
  int window_frames_ = 0;
  double trim_ = 0;
  int64_t backlog_frames_ = 0;  // a fill this far above the steered one is no drift
  int64_t previous_lowest_ = 0;
  int backlog_windows_ = 0;
  int64_t retry_at_sample_ = 0;
  int64_t fed_at_sample_ = 0;  // the lines last had all the input they needed
  bool fed_since_open_ = false;
  uint64_t overruns_before_ = 0;
  std::string fault_;
  std::string reason_;
  CaptureCounts counts_;
};

}  // namespace linebox
