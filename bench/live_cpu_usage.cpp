// SPDX-License-Identifier: MIT
// Runs a program live for a number of wall seconds, asks it to stop with SIGTERM, and reports
// the share of one core it used (user + system time over wall time, from wait4's rusage).
//   live_cpu_usage SECONDS PROGRAM [ARGS...]
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

double Seconds(const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: live_cpu_usage SECONDS PROGRAM [ARGS...]\n");
    return 2;
  }
  double seconds = std::atof(argv[1]);
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror("execvp");
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  kill(child, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  std::printf("%s: %.1f s wall, %.3f s CPU (user %.3f, system %.3f): %.2f%% of one core, exit %d\n",
              argv[2], wall, cpu, Seconds(usage.ru_utime), Seconds(usage.ru_stime),
              100.0 * cpu / wall, WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
  return 0;
}
