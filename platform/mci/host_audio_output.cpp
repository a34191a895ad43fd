// SPDX-License-Identifier: MIT
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/mci/audio_output.h"
#include "platform/mci/private/frame_stream.h"
#include "platform/mci/private/playout.h"

namespace mci {
namespace {

// While the server plays out what it holds after the stream's last frame, the output looks at its
// playback clock this often.
constexpr int kPlayoutPollMs = 5;

int64_t SteadyNowNs() {
  using std::chrono::steady_clock;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             steady_clock::now().time_since_epoch())
      .count();
}

QAudioFormat::SampleFormat ToQt(OutputSample sample) {
  switch (sample) {
    case OutputSample::kUInt8:
      return QAudioFormat::UInt8;
    case OutputSample::kInt16:
      return QAudioFormat::Int16;
    case OutputSample::kInt32:
      return QAudioFormat::Int32;
    case OutputSample::kFloat:
      return QAudioFormat::Float;
  }
  return QAudioFormat::Int16;
}

QAudioFormat ToQt(const OutputFormat& format) {
  QAudioFormat qt;
  qt.setSampleRate(format.sample_rate_hz);
  qt.setChannelCount(format.channels);
  qt.setSampleFormat(ToQt(format.sample));
  return qt;
}

// The file's own format where the card takes it (three-byte samples widened to four), else the
// card's preferred one.
OutputFormat ChooseFormat(const QAudioDevice& device, const WaveFormat& file) {
  OutputFormat own{static_cast<int>(file.sample_rate_hz), file.channels, OutputSample::kInt32};
  if (file.bits_per_sample == 8) own.sample = OutputSample::kUInt8;
  if (file.bits_per_sample == 16) own.sample = OutputSample::kInt16;
  if (device.isFormatSupported(ToQt(own))) return own;
  QAudioFormat preferred = device.preferredFormat();
  OutputFormat theirs{preferred.sampleRate(), preferred.channelCount(), OutputSample::kFloat};
  switch (preferred.sampleFormat()) {
    case QAudioFormat::UInt8:
      theirs.sample = OutputSample::kUInt8;
      break;
    case QAudioFormat::Int16:
      theirs.sample = OutputSample::kInt16;
      break;
    case QAudioFormat::Int32:
      theirs.sample = OutputSample::kInt32;
      break;
    default:
      break;
  }
  return theirs;
}

class HostAudioOutput final : public AudioOutput {
 public:
  explicit HostAudioOutput(QAudioDevice device) : device_(std::move(device)) {
    playout_poll_.setInterval(kPlayoutPollMs);
    QObject::connect(&playout_poll_, &QTimer::timeout, [this] { CheckPlayedOut(); });
  }
  ~HostAudioOutput() override { Stop(); }

  bool Start(const WaveFile& file, int64_t first_frame, int64_t end_frame, Events events) override {
    Stop();
    OutputFormat format = ChooseFormat(device_, file.format);
    if (format.sample_rate_hz <= 0 || format.channels <= 0) return false;
    stream_ = std::make_unique<FrameStream>(file, first_frame, end_frame, format);
    if (!stream_->OpenSource()) {
      stream_.reset();
      return false;
    }
    playout_.emplace(static_cast<int64_t>(format.sample_rate_hz) * format.BytesPerFrame());
    heard_ns_ = 0;
    sink_ = std::make_unique<QAudioSink>(device_, ToQt(format));
    events_ = std::move(events);
    QObject::connect(sink_.get(), &QAudioSink::stateChanged, sink_.get(),
                     [this](QAudio::State state) { OnState(state); });
    // With the sound server gone the sink fails inside start() itself; that is the refusal
    // returned here, never a breakdown reported later as well.
    starting_ = true;
    sink_->start(stream_.get());
    starting_ = false;
    if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
      Stop();
      return false;
    }
    return true;
  }

  // The sink's processed time is the server's playback clock: what has come out of the speaker,
  // the server's own buffer already taken off. A stream whose server went away reads 0 from
  // then on, so the output keeps what it last saw: the device goes on from there.
  int64_t HeardNs() const override {
    if (!sink_ || !playout_) return heard_ns_;
    heard_ns_ =
        std::max(heard_ns_, playout_->HeardNs(sink_->processedUSecs(), stream_->DeliveredBytes()));
    return heard_ns_;
  }

  void Pause() override {
    playout_poll_.stop();
    if (sink_) sink_->suspend();
  }
  void Resume() override {
    if (!sink_) return;
    sink_->resume();
    if (!playout_ || !playout_->SourceHasEnded()) return;
    // The rest still held by the server gets its full time again after the pause.
    playout_->SourceEnded(SteadyNowNs(), sink_->processedUSecs(), stream_->DeliveredBytes());
    WaitForPlayout();
  }
  void Stop() override {
    playout_poll_.stop();
    if (sink_) {
      sink_->disconnect();
      sink_->stop();
    }
    sink_.reset();
    stream_.reset();
    playout_.reset();
  }

 private:
  // An idle sink whose stream is at its end has handed everything to the server, which plays
  // it out before the output calls itself drained; idle before that is an underrun, which heals
  // itself as the stream delivers again.
  void OnState(QAudio::State state) {
    if (starting_) return;
    QAudio::Error error = sink_->error();
    if (error == QAudio::IOError || error == QAudio::FatalError || stream_->ReadFailed()) {
      playout_poll_.stop();
      Report(events_.failed);
    } else if (state == QAudio::IdleState && stream_->atEnd() && playout_ &&
               !playout_->SourceHasEnded()) {
      playout_->SourceEnded(SteadyNowNs(), sink_->processedUSecs(), stream_->DeliveredBytes());
      WaitForPlayout();
    }
  }

  void WaitForPlayout() {
    if (!playout_poll_.isActive()) playout_poll_.start();
    CheckPlayedOut();
  }

  void CheckPlayedOut() {
    if (!sink_ || !playout_ || !playout_->AllHeard(SteadyNowNs(), sink_->processedUSecs())) return;
    playout_poll_.stop();
    Report(events_.drained);
  }

  void Report(const std::function<void()>& event) {
    if (event) QMetaObject::invokeMethod(sink_.get(), event, Qt::QueuedConnection);
  }

  QAudioDevice device_;
  std::unique_ptr<FrameStream> stream_;
  std::unique_ptr<QAudioSink> sink_;
  std::optional<Playout> playout_;
  Events events_;
  QTimer playout_poll_;
  bool starting_ = false;
  mutable int64_t heard_ns_ = 0;  // the most the server's clock has shown of this start
};

}  // namespace

std::unique_ptr<AudioOutput> MakeHostAudioOutput() {
  const char* setting = std::getenv("LINEREC_AUDIO");
  if (setting && std::strcmp(setting, "off") == 0) return nullptr;
  QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return nullptr;
  return std::make_unique<HostAudioOutput>(device);
}

}  // namespace mci
