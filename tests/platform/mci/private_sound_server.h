// SPDX-License-Identifier: MIT
// A PulseAudio daemon of a test's own, with a null sink called `heard`, for the tests that play to
// a real sound server. Qt's sound backend connects once per process, at its first use, so a test
// binary holds one such test at most (ctest runs each test in a process of its own).
#pragma once

#include <signal.h>

#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/temp_folder.h"

namespace mci_test {

using namespace std::chrono_literals;

constexpr int kCaptureRateHz = 48000;
constexpr int kCaptureBytesPerMs = kCaptureRateHz * 2 / 1000;

inline int64_t FileBytes(const std::string& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  return error ? 0 : int64_t(size);
}

inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Reached through a socket in a temporary folder; a silent low-latency stream keeps the sink
// rendering in small blocks, so its monitor delivers what is played within milliseconds rather than
// in seconds-long blocks.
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

  // Starts the silent stream that keeps the sink rendering in small blocks: without it the null
  // sink's clock, and with it every stream's playback time, moves in jumps of a tenth of a
  // second and more. False when the stream does not show up at the server.
  bool KeepRendering() {
    Start(silence_, "pacat",
          {"--raw", "--format=s16le", "--channels=1", "--rate=48000", "--latency-msec=10",
           "/dev/zero"});
    return WaitUntil([this] { return PlayingStreams() == 1; }, 10s);
  }

  // Starts recording what the sink plays, once the recording is seen to flow.
  bool StartCapture(const std::string& path) {
    KeepRendering();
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

  // The streams playing to the sink now, as `pactl list short sink-inputs` counts them; -1 when
  // the server does not answer.
  int PlayingStreams() {
    QProcess probe;
    probe.setProcessEnvironment(environment_);
    probe.start("pactl", {"list", "short", "sink-inputs"});
    if (!probe.waitForFinished(3000) || probe.exitCode() != 0) return -1;
    return static_cast<int>(probe.readAllStandardOutput().count('\n'));
  }

  // The server dies as a crashed or killed one does, without a word to its clients.
  void Kill() {
    if (daemon_.state() == QProcess::NotRunning) return;
    daemon_.kill();
    daemon_.waitForFinished(5000);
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

}  // namespace mci_test
