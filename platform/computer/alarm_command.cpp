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

#include "platform/computer/private/alarm_output.h"
#include "platform/computer/signal_name.h"

extern char** environ;

namespace computer {
namespace {

using Clock = std::chrono::steady_clock;

// Where the kernel gives no process descriptor to wait on, the reaper looks this often.
constexpr int kPollWithoutPidfdMs = 50;
// After SIGKILL at the stop's end a process is gone at once, unless the kernel holds it in an
// uninterruptible wait: the stop does not wait on such a one beyond this.
constexpr double kReapAfterKillS = 1;

Clock::duration Seconds(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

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
  int signal_sent = 0;   // what the time limit sent it, 0 while it is within the limit
  bool stopped = false;  // the limit is the stop's
  std::unique_ptr<AlarmOutput> output;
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

// The command gets nothing of the recorder's: no terminal input, no open files, no blocked or
// ignored signals, its output into pipes of its own, and a process group of its own so the time
// limit ends all it started.
class SpawnSetup {
 public:
  SpawnSetup() {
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
  ~SpawnSetup() { posix_spawnattr_destroy(&attributes_); }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  int Spawn(const std::string& path, Job& job, const AlarmOutput& output, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.WriteEnd(0), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.WriteEnd(1), STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::vector<char*> argv = NullTerminated(job.argv);
    std::vector<char*> envp = NullTerminated(job.envp);
    int error = posix_spawn(&pid, path.c_str(), &actions, &attributes_, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error;
  }

 private:
  posix_spawnattr_t attributes_;
};

}  // namespace

struct AlarmCommand::Reaper {
  Reaper(std::string command_path, double timeout_s, double stop_budget_s)
      : path(std::move(command_path)),
        timeout(Seconds(timeout_s)),
        timeout_text(SecondsText(timeout_s)),
        stop_budget(Seconds(stop_budget_s)),
        stop_grace(Seconds(std::min(kGraceAfterTermS, stop_budget_s / 4))),
        stop_budget_text(SecondsText(stop_budget_s)),
        wake_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Reaper();

  void Add(Job job);
  void Loop();
  bool Done(Clock::time_point now);
  void StartQueued();
  void Start(Job& job);
  void WaitForAny();
  void ReadOutput(Child& child, bool ended);
  bool ReapIfEnded(Child& child);
  void ApplyStop(Child& child);
  void EnforceLimit(Child& child, Clock::time_point now);
  void Report(const host::EventFields& about, host::EventFields details, bool ended);
  void Wake() const;

  const std::string path;
  const Clock::duration timeout;
  const std::string timeout_text;
  const Clock::duration stop_budget;
  const Clock::duration stop_grace;
  const std::string stop_budget_text;
  const int wake_fd;
  SpawnSetup spawn_setup;
  std::vector<Child> children;  // the reaper thread's own

  mutable std::mutex mutex;
  std::condition_variable all_ended;
  std::vector<Job> queued;
  std::vector<host::EventFields> outcomes;
  int unfinished = 0;  // asked for and not yet ended
  bool stopping = false;
  Clock::time_point stop_at = Clock::time_point::max();  // when Finish was first called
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
    if (Done(Clock::now())) return;
    WaitForAny();
    Clock::time_point now = Clock::now();
    for (Child& child : children) ReadOutput(child, false);
    std::erase_if(children, [this](Child& child) { return ReapIfEnded(child); });
    for (Child& child : children) {
      ApplyStop(child);
      EnforceLimit(child, now);
    }
  }
}

// Once the object goes and every command has ended, or one outlives SIGKILL past the stop.
bool AlarmCommand::Reaper::Done(Clock::time_point now) {
  std::lock_guard lock(mutex);
  if (!stopping) return false;
  if (children.empty() && queued.empty()) return true;
  return stop_at != Clock::time_point::max() &&
         now > stop_at + stop_budget + Seconds(kReapAfterKillS);
}

void AlarmCommand::Reaper::StartQueued() {
  std::vector<Job> jobs;
  {
    std::lock_guard lock(mutex);
    jobs.swap(queued);
  }
  for (Job& job : jobs) Start(job);
}

void AlarmCommand::Reaper::Start(Job& job) {
  auto output = std::make_unique<AlarmOutput>(kKeptOutputBytes);
  pid_t pid = 0;
  int error = output->Open() ? spawn_setup.Spawn(path, job, *output, pid) : errno;
  output->CloseWriteEnds();
  if (error != 0) {
    Report(job.about, {{"outcome", "failed"}, {"reason", std::strerror(error)}}, true);
    return;
  }
  Child child;
  child.pid = pid;
  child.pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  child.about = std::move(job.about);
  child.deadline = Clock::now() + timeout;
  child.output = std::move(output);
  ApplyStop(child);
  children.push_back(std::move(child));
  Report(children.back().about, {{"outcome", "started"}, {"pid", std::to_string(pid)}}, false);
}

void AlarmCommand::Reaper::ReadOutput(Child& child, bool ended) {
  auto line = [this, &child](const char* stream, std::string text) {
    Report(child.about, {{"outcome", "output"}, {"stream", stream}, {"text", std::move(text)}},
           false);
  };
  if (ended) {
    child.output->Finish(line);
  } else {
    child.output->Read(line);
  }
}

// Until a command ends, one reaches its limit, or more are asked for.
void AlarmCommand::Reaper::WaitForAny() {
  std::vector<pollfd> fds = {{wake_fd, POLLIN, 0}};
  Clock::time_point next = Clock::time_point::max();
  bool without_pidfd = false;
  for (const Child& child : children) {
    if (child.pidfd >= 0) fds.push_back({child.pidfd, POLLIN, 0});
    child.output->AddPollFds(fds);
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
  int wait_error = errno;
  if (child.pidfd >= 0) close(child.pidfd);
  ReadOutput(child, true);
  host::EventFields details;
  if (child.signal_sent != 0 && child.stopped) {
    details = {{"outcome", "stopped"}, {"budget", stop_budget_text}};
  } else if (child.signal_sent != 0) {
    details = {{"outcome", "timed_out"}, {"after", timeout_text}};
  } else if (got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    details = {{"outcome", "exited"}};
  } else {
    details = {{"outcome", "failed"}};
  }
  if (got < 0) {
    details.emplace_back("reason", std::strerror(wait_error));
  } else if (WIFEXITED(status)) {
    details.emplace_back("code", std::to_string(WEXITSTATUS(status)));
  } else if (WIFSIGNALED(status)) {
    details.emplace_back("signal", SignalName(WTERMSIG(status)));
  }
  if (uint64_t dropped = child.output->DroppedBytes(); dropped > 0) {
    details.emplace_back("dropped_bytes", std::to_string(dropped));
  }
  Report(child.about, std::move(details), true);
  return true;
}

// Once the program has ended, no command runs past the stop's budget.
void AlarmCommand::Reaper::ApplyStop(Child& child) {
  Clock::time_point stop;
  {
    std::lock_guard lock(mutex);
    stop = stop_at;
  }
  if (stop == Clock::time_point::max()) return;
  Clock::time_point end = stop + stop_budget;
  Clock::time_point term_at = end - stop_grace;
  if (child.signal_sent == 0 && child.deadline > term_at) {
    child.deadline = term_at;
    child.stopped = true;
  } else if (child.signal_sent == SIGTERM && child.deadline > end) {
    child.deadline = end;  // its own time limit had already run out: it stays timed_out
  }
}

void AlarmCommand::Reaper::EnforceLimit(Child& child, Clock::time_point now) {
  if (now < child.deadline) return;
  if (child.signal_sent == 0) {
    child.signal_sent = SIGTERM;
    child.deadline = now + (child.stopped ? stop_grace : Seconds(kGraceAfterTermS));
  } else {
    child.signal_sent = SIGKILL;
    child.deadline = Clock::time_point::max();
  }
  kill(-child.pid, child.signal_sent);
}

AlarmCommand::AlarmCommand(std::string path, double timeout_s, double stop_budget_s)
    : reaper_(std::make_unique<Reaper>(std::move(path), timeout_s, stop_budget_s)) {}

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
  Reaper& reaper = *reaper_;
  Clock::time_point give_up;
  {
    std::lock_guard lock(reaper.mutex);
    if (reaper.unfinished == 0) return;
    if (reaper.stop_at == Clock::time_point::max()) reaper.stop_at = Clock::now();
    give_up = reaper.stop_at + reaper.stop_budget + Seconds(kReapAfterKillS);
  }
  reaper.Wake();
  std::unique_lock lock(reaper.mutex);
  reaper.all_ended.wait_until(lock, give_up, [&reaper] { return reaper.unfinished == 0; });
}

}  // namespace computer
