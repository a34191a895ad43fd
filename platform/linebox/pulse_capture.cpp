// SPDX-License-Identifier: MIT
// The box's lines from a PulseAudio or PipeWire server, through libpulse's plain main loop: it is
// run only from the box's own reads, on the emulated PC's thread, so nothing here is shared with
// a thread of the library's.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/linebox/capture_device.h"

namespace linebox {
namespace {

// A server on the same host answers within milliseconds; one that has not answered by then is
// as good as gone, and the box's frame events must not wait longer for it.
constexpr auto kAnswerTime = std::chrono::seconds(2);
// The server hands the stream its input in fragments of this many seconds, a few of the box's
// turns; it keeps up to a second for a host that is busy for a moment.
constexpr double kFragmentS = 0.02;
constexpr double kBufferS = 1.0;
constexpr int kMostPassesPerPump = 16;
// The source's channels one to one: no remixing of channels that the server thinks related, no
// remapping by their names, no moving to another source when this one goes, and a stream that
// ends, rather than waiting in silence, when the source is suspended.
constexpr pa_stream_flags_t kStreamFlags =
    pa_stream_flags_t(PA_STREAM_NO_REMAP_CHANNELS | PA_STREAM_NO_REMIX_CHANNELS |
                      PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY | PA_STREAM_FAIL_ON_SUSPEND);

struct SourceFacts {
  bool known = false;
  bool suspended = false;
  pa_sample_spec sample_spec{};
  pa_channel_map map{};
};

class PulseCapture : public CaptureDevice {
 public:
  ~PulseCapture() override;

  bool Open(const std::string& source, int channels, std::string& error);

  int Channels() const override { return int(sample_spec_.channels); }
  int RateHz() const override { return int(sample_spec_.rate); }
  uint64_t Overruns() const override { return overruns_; }
  std::string Description() const override;
  int Read(float* interleaved, int frames, std::string& fault) override;
  std::optional<int64_t> PendingFrames() override;

 private:
  bool Connect(std::string& error);
  bool AskSource(SourceFacts& facts, std::string& error);
  bool StartStream(const SourceFacts& facts, std::string& error);
  bool WaitFor(const std::function<bool()>& done);
  void Pump();
  bool TakeFragment();
  std::string Broken();
  std::string ServerFault() const;

  std::string source_;
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_sample_spec sample_spec_{};
  pa_channel_map map_{};
  size_t frame_bytes_ = 0;
  std::vector<float> held_;  // input taken from the stream and not yet read
  size_t held_at_ = 0;
  bool pumped_ = false;  // the loop has run since a read last found nothing
  bool moved_ = false;
  uint64_t overruns_ = 0;
};

PulseCapture::~PulseCapture() {
  if (stream_) {
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }
  if (context_) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (loop_) pa_mainloop_free(loop_);
}

bool PulseCapture::Open(const std::string& source, int channels, std::string& error) {
  source_ = source;
  SourceFacts facts;
  if (!Connect(error) || !AskSource(facts, error)) return false;
  if (channels > int(facts.sample_spec.channels)) {
    error = "has " + std::to_string(facts.sample_spec.channels) + " channels, " +
            std::to_string(channels) + " are mapped";
    return false;
  }
  return StartStream(facts, error);
}

// Runs the loop until `done`, the connection fails or the server takes too long to answer.
bool PulseCapture::WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
  while (!done()) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return false;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (pa_mainloop_prepare(loop_, int(left.count())) < 0 || pa_mainloop_poll(loop_) < 0 ||
        pa_mainloop_dispatch(loop_) < 0) {
      return false;
    }
  }
  return true;
}

std::string PulseCapture::ServerFault() const {
  const pa_context_state_t state = pa_context_get_state(context_);
  if (!PA_CONTEXT_IS_GOOD(state)) {
    return std::string("has lost its sound server: ") + pa_strerror(pa_context_errno(context_));
  }
  return "has no answer from the sound server";
}

bool PulseCapture::Connect(std::string& error) {
  loop_ = pa_mainloop_new();
  if (loop_) context_ = pa_context_new(pa_mainloop_get_api(loop_), "linerec line box");
  if (!context_) {
    error = "cannot be reached: the sound server's library has no memory";
    return false;
  }
  // A recorder must not start a sound server of its own: that one would hear no lines.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      !WaitFor([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; })) {
    const int code = pa_context_errno(context_);
    error = std::string("cannot be reached: no sound server answers (") +
            (code == PA_OK ? "none within " + std::to_string(kAnswerTime.count()) + " s"
                           : std::string(pa_strerror(code))) +
            ")";
    return false;
  }
  return true;
}

bool PulseCapture::AskSource(SourceFacts& facts, std::string& error) {
  struct Answer {
    SourceFacts* facts;
    bool over = false;
  } answer{&facts};
  auto take = [](pa_context*, const pa_source_info* info, int eol, void* data) {
    auto& reply = *static_cast<Answer*>(data);
    if (info) {
      reply.facts->known = true;
      reply.facts->suspended = info->state == PA_SOURCE_SUSPENDED;
      reply.facts->sample_spec = info->sample_spec;
      reply.facts->map = info->channel_map;
    }
    if (eol != 0) reply.over = true;
  };
  pa_operation* asked =
      pa_context_get_source_info_by_name(context_, source_.c_str(), take, &answer);
  const bool answered = asked && WaitFor([&answer] { return answer.over; });
  if (asked) pa_operation_unref(asked);
  if (!answered) {
    error = ServerFault();
    return false;
  }
  if (!facts.known) {
    error = "is not on the sound server (pactl list short sources lists those that are)";
    return false;
  }
  return true;
}

bool PulseCapture::StartStream(const SourceFacts& facts, std::string& error) {
  sample_spec_ = facts.sample_spec;
  map_ = facts.map;
  // The source's own rate and channels; its 16-bit samples as they are, any other format as
  // floats, which hold every sample of 24 bits or fewer exactly.
  if (sample_spec_.format != PA_SAMPLE_S16NE) sample_spec_.format = PA_SAMPLE_FLOAT32NE;
  frame_bytes_ = pa_frame_size(&sample_spec_);
  stream_ = pa_stream_new(context_, "lines", &sample_spec_, &map_);
  if (!stream_) {
    error = std::string("refuses a stream: ") + pa_strerror(pa_context_errno(context_));
    return false;
  }
  pa_stream_set_overflow_callback(
      stream_, [](pa_stream*, void* self) { ++static_cast<PulseCapture*>(self)->overruns_; }, this);
  pa_stream_set_moved_callback(
      stream_, [](pa_stream*, void* self) { static_cast<PulseCapture*>(self)->moved_ = true; },
      this);
  pa_buffer_attr buffer{};
  buffer.maxlength = uint32_t(pa_usec_to_bytes(pa_usec_t(kBufferS * 1e6), &sample_spec_));
  buffer.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(kFragmentS * 1e6), &sample_spec_));
  buffer.tlength = buffer.prebuf = buffer.minreq = uint32_t(-1);
  const bool ready =
      pa_stream_connect_record(stream_, source_.c_str(), &buffer, kStreamFlags) == 0 &&
      WaitFor([this] { return pa_stream_get_state(stream_) != PA_STREAM_CREATING; }) &&
      pa_stream_get_state(stream_) == PA_STREAM_READY;
  if (!ready) {
    error = facts.suspended ? "is suspended" : "refuses a record stream";
    error += std::string(" (") + pa_strerror(pa_context_errno(context_)) + ")";
    return false;
  }
  const pa_sample_spec* given = pa_stream_get_sample_spec(stream_);
  if (!given || !pa_sample_spec_equal(given, &sample_spec_)) {
    error = "is given to the box converted by the sound server";
    return false;
  }
  return true;
}

std::string PulseCapture::Description() const {
  std::array<char, PA_CHANNEL_MAP_SNPRINT_MAX> map{};
  pa_channel_map_snprint(map.data(), map.size(), &map_);
  return std::string(pa_sample_format_to_string(sample_spec_.format)) + " " +
         std::to_string(sample_spec_.rate) + " Hz, " + std::to_string(sample_spec_.channels) +
         " channels (" + map.data() + ")";
}

// The loop takes a packet from the socket in one pass and hands it on in the next: it runs until
// a pass finds nothing to do, a few passes at most, so that a stream that has fallen behind
// catches up without holding the box's frame event.
void PulseCapture::Pump() {
  for (int pass = 0; pass < kMostPassesPerPump; ++pass) {
    if (pa_mainloop_iterate(loop_, 0, nullptr) <= 0) break;
  }
  pumped_ = true;
}

// Why the stream is over, in the words of a device's fault ("removed from the sound server"),
// "" while it goes on. The server ends a stream it may not move when its source goes away, and
// one that may not wait through a suspend when the source is suspended.
std::string PulseCapture::Broken() {
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
    return std::string("the sound server is gone (") + pa_strerror(pa_context_errno(context_)) +
           ")";
  }
  if (moved_) return "moved to another source by the sound server";
  if (pa_stream_is_suspended(stream_) == 1) return "suspended";
  if (pa_stream_get_state(stream_) == PA_STREAM_READY) return {};
  const std::string why = std::string(" (") + pa_strerror(pa_context_errno(context_)) + ")";
  SourceFacts facts;
  std::string unused;
  if (!AskSource(facts, unused)) return "removed from the sound server" + why;
  return (facts.suspended ? "suspended" : "its stream ended by the sound server") + why;
}

// The stream's next fragment, converted, into what is held; false when it has none. A hole (the
// server dropped input it had no room for) is silence of the hole's length, so the lines keep
// their time.
bool PulseCapture::TakeFragment() {
  const void* data = nullptr;
  size_t bytes = 0;
  if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) return false;
  const size_t values = bytes / pa_sample_size(&sample_spec_);
  held_.resize(values);
  held_at_ = 0;
  if (!data) {
    std::fill(held_.begin(), held_.end(), 0.0f);
  } else if (sample_spec_.format == PA_SAMPLE_S16NE) {
    const auto* samples = static_cast<const int16_t*>(data);
    for (size_t i = 0; i < values; ++i) held_[i] = float(samples[i]) / 32768.0f;
  } else {
    std::memcpy(held_.data(), data, values * sizeof(float));
  }
  pa_stream_drop(stream_);
  return true;
}

int PulseCapture::Read(float* interleaved, int frames, std::string& fault) {
  const size_t channels = sample_spec_.channels;
  int given = 0;
  while (given < frames) {
    if (held_at_ == held_.size()) {
      if (!TakeFragment()) {
        if (pumped_) break;
        Pump();
        continue;
      }
    }
    const size_t taken =
        std::min(size_t(frames - given) * channels, held_.size() - held_at_) / channels * channels;
    if (taken == 0) {  // a fragment's partial frame, which the server never sends
      held_at_ = held_.size();
      continue;
    }
    std::memcpy(interleaved + size_t(given) * channels, held_.data() + held_at_,
                taken * sizeof(float));
    held_at_ += taken;
    given += int(taken / channels);
  }
  if (given > 0) return given;
  pumped_ = false;
  fault = Broken();
  return fault.empty() ? 0 : -1;
}

std::optional<int64_t> PulseCapture::PendingFrames() {
  Pump();
  const size_t readable = pa_stream_readable_size(stream_);
  const size_t held = (held_.size() - held_at_) / sample_spec_.channels;
  if (readable == size_t(-1)) return int64_t(held);
  return int64_t(held + readable / frame_bytes_);
}

}  // namespace

std::unique_ptr<CaptureDevice> OpenPulseCapture(const std::string& source, int channels,
                                                std::string& error) {
  auto capture = std::make_unique<PulseCapture>();
  if (!capture->Open(source, channels, error)) return nullptr;
  return capture;
}

}  // namespace linebox
