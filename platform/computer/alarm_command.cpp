// SPDX-License-Identifier: MIT
#include "platform/computer/alarm_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace computer {
namespace {

using Clock = std::chrono::steady_clock;

// Where the kernel gives no process descriptor to wait on, the reaper looks this often.
constexpr int kPollWithoutPidfdMs = 50;

struct Job {
  std::vector<std::string> argv;
  std::vector<std::string> envp;
  host::EventFields about;
};

struct Child {
  pid_t pid = 0;
  int pidfd = -1;
  host::EventFields about;
  Clock::time_point deadline;
  int signal_sent = 0;  // what the time limit sent it, 0 while it is within the limit
};

std::vector<char*> NullTerminated(std::vector<std::string>& items) {
  std::vector<char*> pointers;
  for (std::string& item : items) pointers.push_back(item.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string NameOf(const std::string& assignment) {
  return assignment.substr(0, assignment.find('='));
}

// The host's environment, with what the alarm sets in place of any variable of the same name.
std::vector<std::string> EnvironmentWith(std::vector<std::string> additions) {
  std::vector<std::string> envp;
  for (char** item = environ; item && *item; ++item) {
    std::string name = NameOf(*item);
    bool replaced = std::any_of(additions.begin(), additions.end(),
                                [&](const std::string& a) { return NameOf(a) == name; });
    if (!replaced) envp.emplace_back(*item);
  }
  for (std::string& addition : additions) envp.push_back(std::move(addition));
  return envp;
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

std::string SignalText(int signal_number) {
  if (signal_number == SIGTERM) return "TERM";
  if (signal_number == SIGKILL) return "KILL";
  return std::to_string(signal_number);
}

// The command gets nothing of the recorder's: no terminal input, no open files, no blocked or
// ignored signals, and a process group of its own so the time limit ends all it started.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    posix_spawnattr_init(&attributes_);
    sigset_t none, every;
    sigemptyset(&none);
    sigemptyset(&every);
    for (int number = 1; number < NSIG; ++number) {
      if (number != SIGKILL && number != SIGSTOP) sigaddset(&every, number);
    }
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &every);
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(
        &attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  int Spawn(const std::string& path, Job& job, pid_t& pid) {
    std::vector<char*> argv = NullTerminated(job.argv);
    std::vector<char*> envp = NullTerminated(job.envp);
    return posix_spawn(&pid, path.c_str(), &actions_, &attributes_, argv.data(), envp.data());
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

struct AlarmCommand::Reaper {
  Reaper(std::string command_path, double timeout_s)
      : path(std::move(command_path)),
        timeout(
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_s))),
        timeout_text(SecondsText(timeout_s)),
        wake_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Reaper();

  void Add(Job job);
  void Loop();
  void StartQueued();
  void WaitForAny();
  bool ReapIfEnded(Child& child);
  void EnforceLimit(Child& child, Clock::time_point now);
  void Report(const host::EventFields& about, host::EventFields details, bool ended);
  void Wake() const;

  const std::string path;
  const Clock::duration timeout;
  const std::string timeout_text;
  const int wake_fd;
  SpawnSetup spawn_setup;
  std::vector<Child> children;  // the reaper thread's own

  mutable std::mutex mutex;
  std::condition_variable all_ended;
  std::vector<Job> queued;
  std::vector<host::EventFields> outcomes;
  int unfinished = 0;  // asked for and not yet ended
  bool stopping = false;
  std::atomic<bool> busy{false};
  std::thread thread;
};

AlarmCommand::Reaper::~Reaper() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  Wake();
  if (thread.joinable()) thread.join();
  if (wake_fd >= 0) close(wake_fd);
}

void AlarmCommand::Reaper::Wake() const {
  uint64_t one = 1;
  if (wake_fd >= 0) (void)!write(wake_fd, &one, sizeof one);
}

void AlarmCommand::Reaper::Add(Job job) {
  {
    std::lock_guard lock(mutex);
    queued.push_back(std::move(job));
    ++unfinished;
    busy = true;
    if (!thread.joinable()) thread = std::thread([this] { Loop(); });
  }
  Wake();
}

void AlarmCommand::Reaper::Report(const host::EventFields& about, host::EventFields details,
                                  bool ended) {
  host::EventFields fields = {details.front()};
  fields.insert(fields.end(), about.begin(), about.end());
  fields.insert(fields.end(), details.begin() + 1, details.end());
  std::lock_guard lock(mutex);
  outcomes.push_back(std::move(fields));
  busy = true;
  if (ended && --unfinished == 0) all_ended.notify_all();
}

void AlarmCommand::Reaper::Loop() {
  while (true) {
    StartQueued();
    {
      std::lock_guard lock(mutex);
      if (stopping && children.empty() && queued.empty()) return;
    }
    WaitForAny();
    Clock::time_point now = Clock::now();
    std::erase_if(children, [this](Child& child) { return ReapIfEnded(child); });
    for (Child& child : children) EnforceLimit(child, now);
  }
}

void AlarmCommand::Reaper::StartQueued() {
  std::vector<Job> jobs;
  {
    std::lock_guard lock(mutex);
    jobs.swap(queued);
  }
  for (Job& job : jobs) {
    pid_t pid = 0;
    int error = spawn_setup.Spawn(path, job, pid);
    if (error != 0) {
      Report(job.about, {{"outcome", "failed"}, {"reason", std::strerror(error)}}, true);
      continue;
    }
    int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    children.push_back(Child{pid, pidfd, std::move(job.about), Clock::now() + timeout, 0});
    Report(children.back().about, {{"outcome", "started"}, {"pid", std::to_string(pid)}}, false);
  }
}

// Until a command ends, one reaches its limit, or more are asked for.
void AlarmCommand::Reaper::WaitForAny() {
  std::vector<pollfd> fds = {{wake_fd, POLLIN, 0}};
  Clock::time_point next = Clock::time_point::max();
  bool without_pidfd = false;
  for (const Child& child : children) {
    if (child.pidfd >= 0) fds.push_back({child.pidfd, POLLIN, 0});
    without_pidfd |= child.pidfd < 0;
    next = std::min(next, child.deadline);
  }
  int wait_ms = -1;
  if (next != Clock::time_point::max()) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    wait_ms = int(std::clamp<int64_t>(left, 0, INT32_MAX));
  }
  if (without_pidfd)
    wait_ms = wait_ms < 0 ? kPollWithoutPidfdMs : std::min(wait_ms, kPollWithoutPidfdMs);
  poll(fds.data(), fds.size(), wait_ms);
  uint64_t count = 0;
  (void)!read(wake_fd, &count, sizeof count);
}

bool AlarmCommand::Reaper::ReapIfEnded(Child& child) {
  int status = 0;
  pid_t got = waitpid(child.pid, &status, WNOHANG);
  if (got == 0 || (got < 0 && errno == EINTR)) return false;
  if (child.pidfd >= 0) close(child.pidfd);
  host::EventFields details;
  if (child.signal_sent != 0) {
    details = {{"outcome", "timed_out"}, {"after", timeout_text}};
  } else if (got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    details = {{"outcome", "exited"}};
  } else {
    details = {{"outcome", "failed"}};
  }
  if (got < 0) {
    details.emplace_back("reason", std::strerror(errno));
  } else if (WIFEXITED(status)) {
    details.emplace_back("code", std::to_string(WEXITSTATUS(status)));
  } else if (WIFSIGNALED(status)) {
    details.emplace_back("signal", SignalText(WTERMSIG(status)));
  }
  Report(child.about, std::move(details), true);
  return true;
}

void AlarmCommand::Reaper::EnforceLimit(Child& child, Clock::time_point now) {
  if (now < child.deadline) return;
  if (child.signal_sent == 0) {
    child.signal_sent = SIGTERM;
    child.deadline = now + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(kGraceAfterTermS));
  } else {
    child.signal_sent = SIGKILL;
    child.deadline = Clock::time_point::max();
  }
  kill(-child.pid, child.signal_sent);
}

AlarmCommand::AlarmCommand(std::string path, double timeout_s)
    : reaper_(std::make_unique<Reaper>(std::move(path), timeout_s)) {}

AlarmCommand::~AlarmCommand() { Finish(); }

void AlarmCommand::Run(std::vector<std::string> args, std::vector<std::string> environment,
                       host::EventFields about) {
  Job job;
  job.argv.push_back(reaper_->path);
  for (std::string& arg : args) job.argv.push_back(std::move(arg));
  job.envp = EnvironmentWith(std::move(environment));
  job.about = std::move(about);
  reaper_->Add(std::move(job));
}

std::vector<host::EventFields> AlarmCommand::TakeOutcomes() {
  std::lock_guard lock(reaper_->mutex);
  std::vector<host::EventFields> taken;
  taken.swap(reaper_->outcomes);
  reaper_->busy = reaper_->unfinished > 0;
  return taken;
}

bool AlarmCommand::Busy() const { return reaper_->busy; }

void AlarmCommand::Finish() {
  std::unique_lock lock(reaper_->mutex);
  reaper_->all_ended.wait(lock, [this] { return reaper_->unfinished == 0; });
}

}  // namespace computer
