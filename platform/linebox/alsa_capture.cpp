// SPDX-License-Identifier: MIT
#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linebox/capture_device.h"
#include "platform/linebox/frame_format.h"

namespace linebox {
namespace {

// The rates a line input is likely to run at, the telephone's own first: each is tried as it
// stands before the device is asked for the nearest it has.
constexpr std::array<unsigned, 4> kPreferredRatesHz = {8000, 16000, 44100, 48000};
// Below this a rate cannot carry the telephone band up to 3.4 kHz.
constexpr unsigned kLowestUsableRateHz = 6800;
// Half a second of buffer rides out a host that is busy for a moment; the box reads it every
// 1.8 ms, so periods of 10 ms keep the device's interrupts few.
constexpr unsigned kBufferUs = 500'000;
constexpr unsigned kPeriodUs = 10'000;

struct SampleFormat {
  snd_pcm_format_t format;
  int bytes;
};
// 16-bit little-endian first: what the box asks for; the others as the device offers them.
constexpr std::array<SampleFormat, 5> kFormats = {{{SND_PCM_FORMAT_S16_LE, 2},
                                                   {SND_PCM_FORMAT_S32_LE, 4},
                                                   {SND_PCM_FORMAT_S24_3LE, 3},
                                                   {SND_PCM_FORMAT_FLOAT_LE, 4},
                                                   {SND_PCM_FORMAT_U8, 1}}};

float SampleValue(const uint8_t* bytes, snd_pcm_format_t format) {
  switch (format) {
    case SND_PCM_FORMAT_S16_LE:
      return float(int16_t(bytes[0] | bytes[1] << 8)) / 32768.0f;
    case SND_PCM_FORMAT_S32_LE:
      return float(int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                           uint32_t(bytes[3]) << 24)) /
             2147483648.0f;
    case SND_PCM_FORMAT_S24_3LE:
      return float(int32_t(
                 (uint32_t(bytes[0]) << 8 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 24))) /
             2147483648.0f;
    case SND_PCM_FORMAT_FLOAT_LE: {
      float value;
      std::memcpy(&value, bytes, sizeof value);
      return value;
    }
    default:
      return (float(bytes[0]) - 128.0f) / 128.0f;
  }
}

// The library's own messages go to standard error, over the recorder's screen; the box says
// what went wrong in its own words instead.
void QuietLibraryMessages(const char*, int, const char*, int, const char*, ...) {}

class AlsaCapture : public CaptureDevice {
 public:
  ~AlsaCapture() override {
    if (pcm_) snd_pcm_close(pcm_);
  }

  bool Open(const std::string& device, int channels, std::string& error);

  int Channels() const override { return channels_; }
  int RateHz() const override { return int(rate_hz_); }
  uint64_t Overruns() const override { return overruns_; }
  std::string Description() const override {
    return std::string(snd_pcm_format_name(format_.format)) + " " + std::to_string(rate_hz_) +
           " Hz, " + std::to_string(channels_) + " channels";
  }
  int Read(float* interleaved, int frames, std::string& fault) override;
  std::optional<int64_t> PendingFrames() override;

 private:
  bool Configure(int channels, std::string& error);
  bool ChooseRate(snd_pcm_hw_params_t* params, std::string& error);
  bool Recover(int code, std::string& fault);

  snd_pcm_t* pcm_ = nullptr;
  SampleFormat format_{SND_PCM_FORMAT_S16_LE, 2};
  int channels_ = 0;
  unsigned rate_hz_ = 0;
  snd_pcm_uframes_t buffer_frames_ = 0;
  uint64_t overruns_ = 0;
  std::vector<uint8_t> raw_;
};

bool AlsaCapture::Open(const std::string& device, int channels, std::string& error) {
  snd_lib_error_set_handler(&QuietLibraryMessages);
  int code = snd_pcm_open(&pcm_, device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
  if (code < 0) {
    pcm_ = nullptr;
    error = std::string("cannot be opened for capture: ") + snd_strerror(code);
    return false;
  }
  if (!Configure(channels, error)) return false;
  code = snd_pcm_prepare(pcm_);
  if (code >= 0) code = snd_pcm_start(pcm_);
  if (code < 0) {
    error = std::string("does not start: ") + snd_strerror(code);
    return false;
  }
  return true;
}

bool AlsaCapture::Configure(int channels, std::string& error) {
  snd_pcm_hw_params_t* params = nullptr;
  snd_pcm_hw_params_alloca(&params);
  if (snd_pcm_hw_params_any(pcm_, params) < 0 ||
      snd_pcm_hw_params_set_access(pcm_, params, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) {
    error = "cannot capture interleaved samples";
    return false;
  }
  auto usable = std::find_if(kFormats.begin(), kFormats.end(), [&](const SampleFormat& f) {
    return snd_pcm_hw_params_test_format(pcm_, params, f.format) == 0;
  });
  if (usable == kFormats.end() || snd_pcm_hw_params_set_format(pcm_, params, usable->format) < 0) {
    error = "offers no sample format the box reads (16/24/32-bit, float, 8-bit)";
    return false;
  }
  format_ = *usable;
  unsigned most = 0;
  unsigned least = 0;
  snd_pcm_hw_params_get_channels_max(params, &most);
  snd_pcm_hw_params_get_channels_min(params, &least);
  unsigned wanted = channels > 0 ? unsigned(channels) : std::min<unsigned>(most, kLines);
  if (wanted > most) {
    error = "has " + std::to_string(most) + " capture channels, " + std::to_string(wanted) +
            " are mapped";
    return false;
  }
  // A device that captures no fewer than two channels gives the box what it wants and more.
  unsigned taken = std::max(wanted, least);
  if (snd_pcm_hw_params_set_channels(pcm_, params, taken) < 0) {
    error = "cannot capture " + std::to_string(taken) + " channels";
    return false;
  }
  channels_ = int(taken);
  if (!ChooseRate(params, error)) return false;
  unsigned buffer_us = kBufferUs;
  unsigned period_us = kPeriodUs;
  snd_pcm_hw_params_set_buffer_time_near(pcm_, params, &buffer_us, nullptr);
  snd_pcm_hw_params_set_period_time_near(pcm_, params, &period_us, nullptr);
  int code = snd_pcm_hw_params(pcm_, params);
  if (code < 0) {
    error = std::string("refuses the settings: ") + snd_strerror(code);
    return false;
  }
  snd_pcm_hw_params_get_buffer_size(params, &buffer_frames_);
  return true;
}

bool AlsaCapture::ChooseRate(snd_pcm_hw_params_t* params, std::string& error) {
  for (unsigned rate : kPreferredRatesHz) {
    if (snd_pcm_hw_params_test_rate(pcm_, params, rate, 0) == 0) {
      rate_hz_ = rate;
      return snd_pcm_hw_params_set_rate(pcm_, params, rate, 0) == 0;
    }
  }
  unsigned rate = kPreferredRatesHz[0];
  int direction = 0;
  if (snd_pcm_hw_params_set_rate_near(pcm_, params, &rate, &direction) < 0 ||
      rate < kLowestUsableRateHz) {
    error = "offers no usable rate (" + std::to_string(kLowestUsableRateHz) +
            " Hz or more; name it plughw: to let ALSA convert)";
    return false;
  }
  rate_hz_ = rate;
  return true;
}

// An overrun (the host was busy for longer than the buffer) and a suspend are cured by
// preparing the device again; anything else means it is gone.
bool AlsaCapture::Recover(int code, std::string& fault) {
  if (code == -EPIPE) ++overruns_;
  if (code == -EPIPE || code == -ESTRPIPE) {
    if (snd_pcm_recover(pcm_, code, 1) == 0 && snd_pcm_start(pcm_) >= 0) return true;
  }
  fault = snd_strerror(code);
  return false;
}

int AlsaCapture::Read(float* interleaved, int frames, std::string& fault) {
  const size_t frame_bytes = size_t(format_.bytes) * size_t(channels_);
  raw_.resize(size_t(frames) * frame_bytes);
  snd_pcm_sframes_t got = snd_pcm_readi(pcm_, raw_.data(), snd_pcm_uframes_t(frames));
  if (got == -EAGAIN) return 0;
  if (got < 0) return Recover(int(got), fault) ? 0 : -1;
  const size_t values = size_t(got) * size_t(channels_);
  const uint8_t* bytes = raw_.data();
  for (size_t i = 0; i < values; ++i, bytes += format_.bytes) {
    interleaved[i] = SampleValue(bytes, format_.format);
  }
  return int(got);
}

// A paced device never has its whole buffer waiting without having overrun; one that has is a
// file or the like, which gives whatever is asked for.
std::optional<int64_t> AlsaCapture::PendingFrames() {
  snd_pcm_sframes_t avail = snd_pcm_avail(pcm_);
  if (avail < 0 || snd_pcm_uframes_t(avail) >= buffer_frames_) return std::nullopt;
  return int64_t(avail);
}

}  // namespace

std::unique_ptr<CaptureDevice> OpenAlsaCapture(const std::string& device, int channels,
                                               std::string& error) {
  auto capture = std::make_unique<AlsaCapture>();
  if (!capture->Open(device, channels, error)) return nullptr;
  return capture;
}

}  // namespace linebox
