// SPDX-License-Identifier: MIT
// The device against a real sound server: a private PulseAudio daemon with a null sink, whose
// monitor is recorded while a tone plays. What the recording holds is what a listener heard.
#include <gtest/gtest.h>
#include <signal.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/mci/wave_audio_device.h"
#include "tests/platform/mci/mci_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_builder.h"

namespace {

using namespace std::chrono_literals;

constexpr int kFileRateHz = 7860;
constexpr int kCaptureRateHz = 48000;
constexpr int kCaptureBytesPerMs = kCaptureRateHz * 2 / 1000;
constexpr int kToneMs = 1500;
// Well above the server's dither and resampler ripple, well below the tone's peaks (about 25000).
constexpr int kToneThreshold = 1500;

std::vector<uint8_t> ToneSamples(int ms) {
  std::vector<uint8_t> samples(int64_t(kFileRateHz) * ms / 1000);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = uint8_t(128 + std::lround(100 * std::sin(2 * M_PI * 1000.0 * i / kFileRateHz)));
  }
  return samples;
}

// Milliseconds from the first to the last captured sample that belongs to the tone.
std::optional<double> HeardToneMs(const std::string& capture) {
  std::ifstream in(capture, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::optional<size_t> first, last;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    int16_t value = int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    if (std::abs(value) < kToneThreshold) continue;
    if (!first) first = i / 2;
    last = i / 2;
  }
  if (!first) return std::nullopt;
  return (*last - *first + 1) * 1000.0 / kCaptureRateHz;
}

int64_t FileBytes(const std::string& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  return error ? 0 : int64_t(size);
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A PulseAudio daemon of the test's own, with a null sink, reached through a socket in a temporary
// folder; a silent low-latency stream keeps the sink rendering in small blocks, so its monitor
// delivers what is played within milliseconds rather than in seconds-long blocks.
class PrivateSoundServer {
 public:
  PrivateSoundServer() {
    for (const char* tool : {"pulseaudio", "pacat", "parec", "pactl"}) {
      if (QStandardPaths::findExecutable(tool).isEmpty()) {
        missing_ = std::string(tool) + " not found (Debian packages pulseaudio, pulseaudio-utils)";
        return;
      }
    }
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert("HOME", QString::fromStdString(folder_.Path()));
    environment_.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder_.Path()));
    environment_.insert("PULSE_SERVER", Server());
    Start(daemon_, "pulseaudio",
          {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
           "--log-target=stderr", "-L", "module-null-sink sink_name=heard rate=48000", "-L",
           QString("module-native-protocol-unix auth-anonymous=1 socket=") + Socket()});
    if (!WaitUntil([this] { return Answers(); }, 10s)) {
      std::ifstream log(folder_ / "pulseaudio.log");
      missing_ = "the PulseAudio daemon did not come up: " +
                 std::string((std::istreambuf_iterator<char>(log)), {});
    }
  }
  ~PrivateSoundServer() {
    for (QProcess* process : {&capture_, &silence_, &daemon_}) Stop(*process);
  }

  // Why no server runs, or empty.
  const std::string& Missing() const { return missing_; }
  QString Server() const { return "unix:" + Socket(); }

  // Starts recording what the sink plays, once the recording is seen to flow.
  bool StartCapture(const std::string& path) {
    Start(silence_, "pacat",
          {"--raw", "--format=s16le", "--channels=1", "--rate=48000", "--latency-msec=10",
           "/dev/zero"});
    Start(capture_, "parec",
          {"-d", "heard.monitor", "--raw", "--format=s16le", "--channels=1", "--rate=48000",
           "--latency-msec=10", QString::fromStdString(path)});
    return WaitUntil([&] { return FileBytes(path) > 300 * kCaptureBytesPerMs; }, 10s);
  }
  // Lets the recording go on for `ms` more of captured sound, then ends it.
  void FinishCapture(const std::string& path, int ms) {
    int64_t target = FileBytes(path) + int64_t(ms) * kCaptureBytesPerMs;
    WaitUntil([&] { return FileBytes(path) >= target; }, 10s);
    Stop(capture_);
  }

 private:
  QString Socket() const { return QString::fromStdString(folder_ / "native"); }
  void Start(QProcess& process, const QString& program, const QStringList& arguments) {
    process.setProcessEnvironment(environment_);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(
        QString::fromStdString(folder_ / (program.toStdString() + ".log")));
    process.start(program, arguments);
    process.waitForStarted();
  }
  static void Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    ::kill(pid_t(process.processId()), SIGINT);  // parec writes out what it holds
    if (!process.waitForFinished(5000)) process.kill();
    process.waitForFinished(1000);
  }
  bool Answers() {
    QProcess probe;
    probe.setProcessEnvironment(environment_);
    probe.start("pactl", {"info"});
    return probe.waitForFinished(3000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
  }

  test_support::TempFolder folder_;
  QProcessEnvironment environment_;
  QProcess daemon_, silence_, capture_;
  std::string missing_;
};

TEST(HostAudioOutputTest, EndIsNotifiedOnlyAfterTheLastSampleHasBeenHeard) {
  PrivateSoundServer server;
  if (!server.Missing().empty()) GTEST_SKIP() << "no sound server to play to: " << server.Missing();
  // Qt's sound backend connects once per process, at its first use, which is this test's.
  qputenv("PULSE_SERVER", server.Server().toUtf8());
  qunsetenv("LINEREC_AUDIO");
  mci_test::EnsureEventLoop();
  test_support::TempFolder folder;
  std::string wav = folder / "tone.wav";
  std::string capture = folder / "heard.raw";
  std::vector<uint8_t> tone = ToneSamples(kToneMs);
  test_support::WriteBytes(
      wav, test_support::BuildWav(
               {.rate_hz = kFileRateHz, .frames = int64_t(tone.size()), .samples = tone}));
  ASSERT_TRUE(server.StartCapture(capture)) << "the null sink's monitor records nothing";

  mci::WaveAudioDevice device;
  ASSERT_EQ(device.Open(wav), mci::Error::kNone);
  QEventLoop loop;
  std::vector<mci::NotifyResult> notes;
  int64_t position_at_end = -1;
  device.SetNotifyHandler([&](mci::NotifyResult result) {
    notes.push_back(result);
    position_at_end = device.PositionMs();
    device.Close();  // as the viewer moves on at once: whatever is still unheard is lost now
    loop.quit();
  });
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  ASSERT_EQ(device.Play(true), mci::Error::kNone);
  loop.exec();
  server.FinishCapture(capture, 500);

  ASSERT_EQ(notes, std::vector<mci::NotifyResult>{mci::NotifyResult::kSuccessful});
  EXPECT_EQ(position_at_end, kToneMs);
  std::optional<double> heard_ms = HeardToneMs(capture);
  ASSERT_TRUE(heard_ms.has_value()) << "the tone never reached the sound server";
  EXPECT_NEAR(*heard_ms, kToneMs, 5.0);
}

}  // namespace
