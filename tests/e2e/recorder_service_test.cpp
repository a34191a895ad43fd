// SPDX-License-Identifier: MIT
// The real linerec as the service manager runs it: a notification socket with WATCHDOG_USEC, an
// event log file, an alarm command. Its watchdog keeps the cadence systemd asks for, and on a day
// that goes wrong the log tells the whole story.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct Line {
  std::string name;
  std::map<std::string, std::string> fields;
};

// "STAMP NAME key=value key="quoted value" ...", as the event log writes it.
Line ParseLine(const std::string& text) {
  Line line;
  std::istringstream in(text);
  std::string stamp;
  in >> stamp >> line.name;
  std::string rest;
  std::getline(in, rest);
  for (size_t at = 0; at < rest.size();) {
    while (at < rest.size() && rest[at] == ' ') ++at;
    size_t equals = rest.find('=', at);
    if (equals == std::string::npos) break;
    std::string key = rest.substr(at, equals - at);
    std::string value;
    at = equals + 1;
    if (at < rest.size() && rest[at] == '"') {
      size_t close = rest.find('"', at + 1);
      value = rest.substr(at + 1, close - at - 1);
      at = close + 1;
    } else {
      size_t end = rest.find(' ', at);
      value = rest.substr(at, end - at);
      at = end == std::string::npos ? rest.size() : end;
    }
    line.fields[key] = value;
  }
  return line;
}

std::vector<Line> ReadLog(const std::string& path) {
  std::vector<Line> lines;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);) lines.push_back(ParseLine(text));
  return lines;
}

// The datagrams the recorder sends its service manager, read as they come, with when they came.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~NotifySocket() { ::close(fd_); }
  void Drain() {
    char buffer[512];
    for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;) {
      double at_s = std::chrono::duration<double>(Clock::now() - start_).count();
      datagrams_.push_back({std::string(buffer, size_t(n)), at_s});
    }
  }
  int Count(const std::string& datagram) const {
    int count = 0;
    for (const auto& seen : datagrams_) count += seen.first == datagram;
    return count;
  }
  const std::vector<std::pair<std::string, double>>& Datagrams() const { return datagrams_; }

 private:
  using Clock = std::chrono::steady_clock;
  int fd_ = -1;
  Clock::time_point start_ = Clock::now();
  std::vector<std::pair<std::string, double>> datagrams_;
};

pid_t StartLinerec(std::vector<std::string> env) {
  pid_t child = ::fork();
  if (child != 0) return child;
  int null_fd = ::open("/dev/null", O_RDWR);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null_fd, fd);
  std::vector<char*> envp;
  for (std::string& item : env) envp.push_back(item.data());
  envp.push_back(nullptr);
  ::execle(LINEREC_BIN_DIR "/linerec", "linerec", nullptr, envp.data());
  ::_exit(127);
}

// A regular end under the service manager: ready once, alive at the cadence WATCHDOG_USEC asks
// for (at most every half period, and never a whole period apart), stopping last.
TEST(RecorderService, WatchdogHearsReadyThenAliveAtItsCadenceThenStopping) {
  test_support::TempFolder temp;
  NotifySocket notify(temp / "notify");
  pid_t child = StartLinerec({"PC_DRIVES=C=" + temp / "drive_c", "LINEBOX=off", "PC_SPEED=realtime",
                              "PC_SCREEN=none", "PC_KEYS=6 5837<Enter>",
                              "NOTIFY_SOCKET=" + temp / "notify", "WATCHDOG_USEC=2000000"});
  ASSERT_GT(child, 0);
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) != child) {
    notify.Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  notify.Drain();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto& datagrams = notify.Datagrams();
  ASSERT_GE(datagrams.size(), 3u);
  EXPECT_EQ(datagrams.front().first, "READY=1");
  EXPECT_EQ(datagrams.back().first, "STOPPING=1");
  EXPECT_EQ(notify.Count("READY=1"), 1);
  EXPECT_GE(notify.Count("WATCHDOG=1"), 3);
  double last_s = datagrams.front().second;
  for (size_t i = 1; i + 1 < datagrams.size(); ++i) {
    EXPECT_EQ(datagrams[i].first, "WATCHDOG=1");
    double gap_s = datagrams[i].second - last_s;
    EXPECT_GE(gap_s, 0.9) << i;
    EXPECT_LT(gap_s, 2.0) << i;
    last_s = datagrams[i].second;
  }
}

// Line 5's folder is a file, line 3's folder (with the first call in it) is taken away between
// two calls, and the disk, low on space from the start, fills during the last call. The log tells
// the whole story in order, the alarm command hears of what somebody must mend, and every call
// that could be recorded is on the disk with the bytes the log gives.
TEST(RecorderService, TheEventLogTellsTheWholeStoryOfADayOfFailures) {
  test_support::TempFolder temp;
  std::string drive = temp / "drive_c";
  fs::create_directories(drive);
  std::ofstream(drive + "/5") << "not a folder";
  // Line 3 twice, line 5 between them; line 3's third call is long enough to fill the disk.
  std::string script = temp.Write("calls.txt",
                                  "1 3 1 noise:1\n"
                                  "2.5 5 1 noise:2\n"
                                  "6 3 1 noise:3\n"
                                  "9 3 20 noise:4\n");
  std::string told = temp / "told";
  std::string command = temp.Write("alarm.sh", "#!/bin/sh\necho \"$1 $2\" >> \"" + told + "\"\n");
  ::chmod(command.c_str(), 0755);
  std::string log_path = temp / "events.log";
  NotifySocket notify(temp / "notify");

  pid_t child =
      StartLinerec({"PC_DRIVES=C=" + drive, "LINEBOX=script:" + script, "PC_SPEED=realtime",
                    "PC_SCREEN=none", "PC_CLOCK=2005-03-07T09:04:00", "PC_DISK_FREE=C=40000",
                    "LINEREC_EVENT_LOG=" + log_path, "LINEREC_ALARM_COMMAND=" + command,
                    "NOTIFY_SOCKET=" + temp / "notify", "WATCHDOG_USEC=2000000"});
  ASSERT_GT(child, 0);
  // The folder goes once the first call is on the disk, before the second begins.
  bool taken_away = false;
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    notify.Drain();
    if (!taken_away) {
      for (Line& line : ReadLog(log_path)) {
        if (line.name == "recording_closed" && line.fields["line"] == "3") {
          fs::remove_all(drive + "/3");
          taken_away = true;
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  notify.Drain();
  ASSERT_TRUE(taken_away);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(notify.Count("READY=1"), 1);
  EXPECT_GE(notify.Count("WATCHDOG=1"), 2);

  std::vector<Line> log = ReadLog(log_path);
  std::vector<std::string> story;
  for (const Line& line : log) {
    std::map<std::string, std::string> fields = line.fields;
    std::string text = line.name;
    for (const char* key :
         {"line", "kind", "folder", "error", "reason", "number", "cause", "code"}) {
      if (fields.count(key)) text += std::string(" ") + key + "=" + fields[key];
    }
    if (line.name != "alarm_command") story.push_back(text);
  }
  const std::vector<std::string> expected = {
      "start",
      "alarm kind=low_space",
      "recording_opened line=3",
      "recording_failed line=5 error=3 reason=Not a directory",
      "alarm line=5 kind=recording_failed error=3 reason=Not a directory",
      "recording_closed line=3",
      "folder_made folder=C:\\3",
      "recording_opened line=3",
      "recording_closed line=3",
      "recording_opened line=3",
      "runtime_error reason=No space left on device number=101",
      "recording_closed line=3",
      "end cause=exit code=101",
      "alarm kind=abnormal_end cause=exit code=101",
  };
  EXPECT_EQ(story, expected);

  // Each recording the log closed after the folder went is on the disk with the bytes it says.
  int recorded = 0;
  bool first = true;
  for (const Line& line : log) {
    if (line.name != "recording_closed") continue;
    if (std::exchange(first, false)) continue;
    std::map<std::string, std::string> fields = line.fields;
    std::string host_path = drive + "/3/" + fields["file"].substr(5);
    ASSERT_TRUE(fs::exists(host_path)) << host_path;
    EXPECT_EQ(std::to_string(fs::file_size(host_path)), fields["bytes"]);
    ++recorded;
  }
  EXPECT_EQ(recorded, 2);
  std::vector<std::string> heard;
  std::ifstream in(told);
  for (std::string text; std::getline(in, text);) heard.push_back(text);
  EXPECT_EQ(heard,
            (std::vector<std::string>{"low_space -", "recording_failed 5", "abnormal_end -"}));
}

}  // namespace
