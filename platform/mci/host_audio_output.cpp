// SPDX-License-Identifier: MIT
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <QObject>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/mci/audio_output.h"
#include "platform/mci/private/frame_stream.h"

namespace mci {
namespace {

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
  explicit HostAudioOutput(QAudioDevice device) : device_(std::move(device)) {}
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
    sink_ = std::make_unique<QAudioSink>(device_, ToQt(format));
    QObject::connect(sink_.get(), &QAudioSink::stateChanged, sink_.get(),
                     [this, events](QAudio::State state) { OnState(state, events); });
    sink_->start(stream_.get());
    if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
      Stop();
      return false;
    }
    bytes_per_second_ = static_cast<int64_t>(format.sample_rate_hz) * format.BytesPerFrame();
    return true;
  }

  // What the sink has taken, less what still waits in its buffer.
  int64_t HeardNs() const override {
    if (!sink_ || bytes_per_second_ == 0) return 0;
    int64_t queued_bytes = sink_->bufferSize() - sink_->bytesFree();
    int64_t queued_ns = std::max<int64_t>(0, queued_bytes) * 1'000'000'000 / bytes_per_second_;
    return std::max<int64_t>(0, sink_->processedUSecs() * 1000 - queued_ns);
  }

  void Pause() override {
    if (sink_) sink_->suspend();
  }
  void Resume() override {
    if (sink_) sink_->resume();
  }
  void Stop() override {
    if (sink_) {
      sink_->disconnect();
      sink_->stop();
    }
    sink_.reset();
    stream_.reset();
  }

 private:
  // An idle sink whose stream is at its end has sounded everything; idle before that is an
  // underrun, which heals itself as the stream delivers again.
  void OnState(QAudio::State state, const Events& events) {
    QAudio::Error error = sink_->error();
    std::function<void()> report;
    if (error == QAudio::IOError || error == QAudio::FatalError || stream_->ReadFailed()) {
      report = events.failed;
    } else if (state == QAudio::IdleState && stream_->atEnd()) {
      report = events.drained;
    }
    if (report) QMetaObject::invokeMethod(sink_.get(), report, Qt::QueuedConnection);
  }

  QAudioDevice device_;
  std::unique_ptr<FrameStream> stream_;
  std::unique_ptr<QAudioSink> sink_;
  int64_t bytes_per_second_ = 0;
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
