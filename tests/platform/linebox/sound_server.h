// SPDX-License-Identifier: MIT
// A PulseAudio daemon of a test's own, on a socket in the test's folder: no shared memory, no
// D-Bus, no configuration but its own, null sinks for lines. Started as a daemon, the program
// returns once the server is ready; the server ends itself ten seconds after its last client,
// should the test not end it. With it, the programs a test runs beside it (the recorder, pacat,
// pactl), their environment the test's and a few more.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace linebox_test {

// The map PulseAudio gives eight channels when none is named, and the one a multichannel
// interface shows.
inline constexpr char kDefaultEightMap[] =
    "front-left,front-left-of-center,front-center,front-right,front-right-of-center,rear-center,"
    "aux0,aux1";
inline constexpr char kAuxEightMap[] = "aux0,aux1,aux2,aux3,aux4,aux5,aux6,aux7";

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// `argv` with the test's environment and `extra_environment`; its standard output and error go
// to `output` ("" for /dev/null).
inline pid_t Spawn(const std::vector<std::string>& argv,
                   const std::vector<std::string>& extra_environment, const std::string& output) {
  std::vector<std::string> environment(extra_environment);
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  std::vector<char*> args, envs;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : environment) envs.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envs.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string sink = output.empty() ? "/dev/null" : output;
  posix_spawn_file_actions_addopen(&actions, 1, sink.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envs.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The null sink `name` with `channels` channels in `map` at `rate_hz`, as a module line.
inline std::string NullSink(const std::string& name, const std::string& map, int rate_hz = 8000) {
  const int channels = int(std::count(map.begin(), map.end(), ',')) + 1;
  return "load-module module-null-sink sink_name=" + name + " rate=" + std::to_string(rate_hz) +
         " format=s16le channels=" + std::to_string(channels) + " channel_map=" + map;
}

class SoundServer {
 public:
  // `modules`: lines of the server's start script, besides its socket.
  SoundServer(const test_support::TempFolder& folder, const std::vector<std::string>& modules)
      : folder_(folder), socket_(folder / "pulse.socket"), runtime_(folder / "pulse") {
    std::filesystem::create_directories(runtime_);
    std::string script;
    for (const std::string& line : modules) script += line + "\n";
    script += "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket_ + "\n";
    const std::string config = folder.Write("pulse.pa", script);
    client_config_ = folder.Write("client.conf", "autospawn = no\n");
    const pid_t starter =
        Spawn({"pulseaudio", "--daemonize=yes", "--exit-idle-time=10", "-n", "-F", config,
               "--system=no", "--disable-shm=yes", "--log-target=file:" + folder / "pulse.log"},
              Environment(), folder / "pulse.out");
    int status = -1;
    if (starter > 0 && ::waitpid(starter, &status, 0) == starter && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0) {
      std::ifstream(runtime_ + "/pid") >> pid_;
    }
  }
  ~SoundServer() {
    if (pid_ <= 0) return;
    const int exited = int(::syscall(SYS_pidfd_open, pid_, 0));
    ::kill(pid_, SIGTERM);
    if (exited < 0) return;
    pollfd gone{exited, POLLIN, 0};
    ::poll(&gone, 1, 5000);
    ::close(exited);
  }
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  bool Ready() const { return pid_ > 0; }
  // What the daemon said, for the message of a test that cannot start it.
  std::string Said() const {
    return ReadText(folder_ / "pulse.out") + ReadText(folder_ / "pulse.log");
  }
  // A client's way to this server alone: libpulse's own variables.
  std::vector<std::string> Environment() const {
    return {"PULSE_SERVER=unix:" + socket_, "PULSE_RUNTIME_PATH=" + runtime_,
            "PULSE_CLIENTCONFIG=" + client_config_};
  }

  // pactl with `arguments`, waited for; its output, and its exit status in `status`.
  std::string Pactl(const std::vector<std::string>& arguments, int* status = nullptr) const {
    std::vector<std::string> argv = {"pactl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string output = folder_ / "pactl.out";
    std::filesystem::remove(output);
    const pid_t pactl = Spawn(argv, Environment(), output);
    int result = -1;
    if (pactl > 0) ::waitpid(pactl, &result, 0);
    if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return ReadText(output);
  }

  // Plays `raw` (interleaved 16-bit little-endian at `rate_hz`) into `sink`, its channels taken
  // as the sink's by their order: the server copies channel N to channel N.
  pid_t Play(const std::string& sink, const std::string& map, const std::string& raw,
             int rate_hz = 8000) const {
    const int channels = int(std::count(map.begin(), map.end(), ',')) + 1;
    return Spawn({"pacat", "--playback", "--raw", "--device=" + sink,
                  "--rate=" + std::to_string(rate_hz), "--channels=" + std::to_string(channels),
                  "--format=s16le", "--channel-map=" + map, "--no-remap", raw},
                 Environment(), folder_ / ("pacat-" + sink + ".out"));
  }

 private:
  const test_support::TempFolder& folder_;
  std::string socket_;
  std::string runtime_;
  std::string client_config_;
  pid_t pid_ = -1;
};

}  // namespace linebox_test
