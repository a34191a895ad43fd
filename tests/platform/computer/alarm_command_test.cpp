// SPDX-License-Identifier: MIT
// The alarm command's output and its end: what it prints comes back as bounded lines and never
// reaches the recorder's standard error; a command still running when the program stops is
// ended within the stop's budget.
#include "platform/computer/alarm_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace computer {
namespace {

std::string Field(const host::EventFields& fields, const std::string& key) {
  for (const auto& [name, value] : fields) {
    if (name == key) return value;
  }
  return "";
}

std::string Script(const test_support::TempFolder& temp, const std::string& body) {
  std::string path = temp.Write("alarm.sh", "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

// The test's own standard error goes to a file while it lives, as the recorder's goes to the
// journal.
class StandardErrorCaught {
 public:
  explicit StandardErrorCaught(const test_support::TempFolder& temp)
      : path_(temp / "stderr"), saved_(::dup(STDERR_FILENO)) {
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StandardErrorCaught() { Restore(); }
  StandardErrorCaught(const StandardErrorCaught&) = delete;
  StandardErrorCaught& operator=(const StandardErrorCaught&) = delete;

  std::string Restore() {
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
      saved_ = -1;
    }
    std::ifstream in(path_);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

 private:
  std::string path_;
  int saved_;
};

// Processes of the group that still run (an ended one nobody has reaped yet does not count).
int LiveInGroup(pid_t group) {
  int live = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;
    std::istringstream fields(stat.substr(name_end + 1));
    std::string state;
    pid_t parent = 0, process_group = 0;
    fields >> state >> parent >> process_group;
    live += process_group == group && state != "Z" && state != "X";
  }
  return live;
}

std::vector<host::EventFields> RunToEnd(const std::string& path) {
  AlarmCommand command(path, 30);
  command.Run({}, {}, {{"kind", "box_failed"}});
  command.Finish();
  return command.TakeOutcomes();
}

// Both streams come back line by line, a last line without its end as well, and nothing of it
// reaches the recorder's standard error, where the event log's lines go.
TEST(AlarmCommand, OutputComesBackAsLinesAndNotOnTheRecordersStandardError) {
  test_support::TempFolder temp;
  std::string path = Script(temp,
                            "printf 'one\\ntwo words\\r\\n'\n"
                            "printf 'bad \"thing\"\\n' >&2\n"
                            "printf 'unfinished'\n");
  StandardErrorCaught caught(temp);
  std::vector<host::EventFields> outcomes = RunToEnd(path);
  EXPECT_EQ(caught.Restore(), "");

  std::vector<std::string> stdout_lines, stderr_lines;
  for (const host::EventFields& fields : outcomes) {
    if (Field(fields, "outcome") != "output") continue;
    EXPECT_EQ(Field(fields, "kind"), "box_failed");
    (Field(fields, "stream") == "stdout" ? stdout_lines : stderr_lines)
        .push_back(Field(fields, "text"));
  }
  EXPECT_EQ(stdout_lines, (std::vector<std::string>{"one", "two words", "unfinished"}));
  EXPECT_EQ(stderr_lines, (std::vector<std::string>{"bad \"thing\""}));
  ASSERT_FALSE(outcomes.empty());
  EXPECT_EQ(outcomes.back(),
            (host::EventFields{{"outcome", "exited"}, {"kind", "box_failed"}, {"code", "0"}}));
}

// A command that prints megabytes is read to its end (it exits, it is not stuck on a full pipe),
// a few kB of it are kept and the rest is counted on its last outcome.
TEST(AlarmCommand, FloodOfOutputIsBoundedAndCounted) {
  constexpr int64_t kPrinted = 2'000'000;
  test_support::TempFolder temp;
  std::string path = Script(temp, "yes 1234567 | head -c " + std::to_string(kPrinted) + "\n");
  StandardErrorCaught caught(temp);
  std::vector<host::EventFields> outcomes = RunToEnd(path);
  EXPECT_EQ(caught.Restore(), "");

  int64_t kept = 0;
  for (const host::EventFields& fields : outcomes) {
    if (Field(fields, "outcome") == "output") kept += int64_t(Field(fields, "text").size()) + 1;
  }
  EXPECT_EQ(kept, int64_t(AlarmCommand::kKeptOutputBytes));
  ASSERT_FALSE(outcomes.empty());
  EXPECT_EQ(Field(outcomes.back(), "outcome"), "exited");
  EXPECT_EQ(Field(outcomes.back(), "dropped_bytes"), std::to_string(kPrinted - kept));
}

struct HangingAtStop {
  const char* name;
  std::string body;
  std::string signal;
};

// A command still running at the end (its own limit far away) is ended within the stop's
// budget: SIGTERM first, SIGKILL for one that ignores it, its whole process group with it.
TEST(AlarmCommand, StopEndsHangingCommandsWithinTheBudget) {
  constexpr double kBudgetS = 0.4;
  const std::vector<HangingAtStop> cases = {
      {"ends on TERM", "echo ready\nsleep 60\n", "TERM"},
      {"ignores TERM", "trap '' TERM\necho ready\nsleep 60\nsleep 60\n", "KILL"},
  };
  for (const HangingAtStop& hanging : cases) {
    SCOPED_TRACE(hanging.name);
    test_support::TempFolder temp;
    AlarmCommand command(Script(temp, hanging.body), 60, kBudgetS);
    command.Run({}, {}, {{"kind", "abnormal_end"}});
    std::vector<host::EventFields> outcomes;
    auto ready = [&outcomes] {
      for (const host::EventFields& fields : outcomes) {
        if (Field(fields, "text") == "ready") return true;
      }
      return false;
    };
    for (int wait = 0; wait < 1000 && !ready(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      for (host::EventFields& fields : command.TakeOutcomes()) outcomes.push_back(fields);
    }
    ASSERT_TRUE(ready());
    pid_t group = std::stoi(Field(outcomes.front(), "pid"));

    auto start = std::chrono::steady_clock::now();
    command.Finish();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // Far below the command's own limit of 60 s, whatever the machine's load.
    EXPECT_LT(took.count(), 10);
    std::vector<host::EventFields> last = command.TakeOutcomes();
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), (host::EventFields{{"outcome", "stopped"},
                                              {"kind", "abnormal_end"},
                                              {"budget", "0.4"},
                                              {"signal", hanging.signal}}));
    EXPECT_FALSE(command.Busy());
    EXPECT_EQ(LiveInGroup(group), 0);
  }
}

}  // namespace
}  // namespace computer
