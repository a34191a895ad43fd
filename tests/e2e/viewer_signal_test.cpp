// SPDX-License-Identifier: MIT
// recview as a host process asked to end by a signal: it closes its window the regular way, so
// the temporary WAV file goes and the exit status is 0, as when the operator closes the window.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether `pid` has a handler of its own for `signal_number` (the "caught" mask of /proc).
bool Catches(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return mask & (1ull << (signal_number - 1));
  }
  return false;
}

// The wait status once the process has ended, or nothing when it is still running at `limit`.
std::optional<int> WaitForEnd(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

class ViewerSignal : public ::testing::TestWithParam<int> {
 protected:
  ViewerSignal() {
    fs::create_directories(Start());
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  }

  fs::path Start() const { return root_ / "c" / "start"; }

  // recview on the offscreen platform, drive C: in the test's folder, started in its start
  // directory.
  pid_t Launch() {
    std::vector<std::string> settings = {"QT_QPA_PLATFORM=offscreen",
                                         "LINEREC_AUDIO=off",
                                         "PATH=/usr/bin:/bin",
                                         "HOME=" + root_.string(),
                                         "XDG_RUNTIME_DIR=" + (root_ / "run").string(),
                                         "PC_DRIVES=C=" + (root_ / "c").string()};
    std::vector<char*> environment;
    for (std::string& setting : settings) environment.push_back(setting.data());
    environment.push_back(nullptr);
    std::string program = std::string(LINEREC_BIN_DIR) + "/recview";
    std::vector<char*> arguments = {program.data(), nullptr};
    fs::path here = fs::current_path();
    fs::current_path(Start());
    pid_t pid = -1;
    int error = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, arguments.data(),
                              environment.data());
    fs::current_path(here);
    return error == 0 ? pid : -1;
  }

  test_support::TempFolder folder_;
  const fs::path root_{folder_.Path()};
};

TEST_P(ViewerSignal, EndsWithTheRegularShutDownAndRemovesTheTemporaryWav) {
  const int signal_number = GetParam();
  std::ofstream(Start() / "$$$.Wav") << "RIFF left by the last recording played";
  pid_t pid = Launch();
  ASSERT_GT(pid, 0) << "cannot start " << LINEREC_BIN_DIR << "/recview";
  // Until its message loop runs, the program has no answer to a signal but the host's default;
  // one that never gets an answer of its own is asked all the same, and shows what it does.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!Catches(pid, signal_number) && std::chrono::steady_clock::now() < deadline) {
    if (WaitForEnd(pid, 0ms)) FAIL() << "recview ended before it was asked to";
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(::kill(pid, signal_number), 0);
  std::optional<int> status = WaitForEnd(pid, 20s);
  if (!status) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    FAIL() << "recview did not end after signal " << signal_number;
  }
  ASSERT_TRUE(WIFEXITED(*status)) << "killed by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_FALSE(fs::exists(Start() / "$$$.Wav"));
  EXPECT_EQ(fs::file_size(Start() / "BegDir.Ini"), 2048u) << "the settings file stays";
}

INSTANTIATE_TEST_SUITE_P(HostRequests, ViewerSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) {
                           return std::string(info.param == SIGTERM  ? "Term"
                                              : info.param == SIGINT ? "Interrupt"
                                                                     : "HangUp");
                         });

}  // namespace
