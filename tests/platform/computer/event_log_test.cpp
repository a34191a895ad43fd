// SPDX-License-Identifier: MIT
// The event log of the recorder's days: what the PC saw (recordings opened and closed, the box
// failing and coming back, a run-time error, the end and its cause) written line by line, with
// the exit code nowhere in it.
#include "platform/computer/event_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/dos_datetime.h"
#include "tests/support/recorder_world.h"

namespace recorder_test {
namespace {

constexpr char kSecretCode[] = "24681357913579";

struct Logged {
  double seconds = 0;  // of the time stamp, from power-on
  std::string name;
  std::map<std::string, std::string> fields;
  std::string text;
};

// A value as the line writes it: bare, or in double quotes with \" and \\ escaped.
std::string TakeValue(std::istringstream& in) {
  std::string value;
  if (in.peek() != '"') {
    in >> value;
    return value;
  }
  in.get();
  for (int ch = in.get(); ch != EOF && ch != '"'; ch = in.get()) {
    value += char(ch == '\\' ? in.get() : ch);
  }
  return value;
}

Logged ParseLine(const std::string& line) {
  Logged logged;
  logged.text = line;
  std::istringstream in(line);
  std::string stamp;
  in >> stamp >> logged.name;
  auto civil = host::ParseIsoLocal(stamp.substr(0, 19));
  EXPECT_TRUE(civil.has_value()) << line;
  if (civil) {
    logged.seconds =
        double(host::LocalSecondsFromCivil(*civil) - kDefaultClock) + std::stod(stamp.substr(19));
  }
  std::string key;
  while (in >> std::ws, std::getline(in, key, '=')) logged.fields[key] = TakeValue(in);
  return logged;
}

// The alarms that these events raise have tests of their own; here they are left out.
bool IsAlarm(const Logged& logged) { return logged.name.rfind("alarm", 0) == 0; }

std::vector<Logged> ReadLog(const std::string& path) {
  std::vector<Logged> log;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    Logged logged = ParseLine(line);
    if (!IsAlarm(logged)) log.push_back(std::move(logged));
  }
  return log;
}

// A run of linerec under the event log's file, as the launcher has it.
struct LoggedRun {
  World world;
  std::string log_path = world.TempPath() + "/events.log";
  std::unique_ptr<computer::EventLog> log;
  int status = 0;

  LoggedRun() { world.SetEnvironment("LINEREC_EXIT_CODE", kSecretCode); }

  std::vector<Logged> Run(const std::vector<std::string>& args = {}) {
    log = std::make_unique<computer::EventLog>(computer::EventLogOptions{-1, false, log_path});
    log->Listen(world.Computer().Events());
    status = world.Run(args);
    EXPECT_TRUE(log->FileOk());
    std::ifstream in(log_path);
    std::string whole((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(whole.find(kSecretCode), std::string::npos) << whole;
    return ReadLog(log_path);
  }
};

void ExpectRecording(const Logged& opened, const Logged& closed, const RecordingFile& file,
                     int line, double start, double length) {
  std::string dos_path = "C:\\" + std::to_string(line) + "\\" + file.name;
  EXPECT_EQ(opened.name, "recording_opened");
  EXPECT_EQ(opened.fields.at("line"), std::to_string(line));
  EXPECT_EQ(opened.fields.at("file"), dos_path);
  EXPECT_EQ(opened.fields.at("time"), host::EventTime(kDefaultClock + int64_t(opened.seconds)));
  EXPECT_GE(opened.seconds, start);
  EXPECT_LE(opened.seconds, start + 0.5);
  EXPECT_EQ(closed.name, "recording_closed");
  EXPECT_EQ(closed.fields.at("line"), std::to_string(line));
  EXPECT_EQ(closed.fields.at("file"), dos_path);
  EXPECT_EQ(closed.fields.at("bytes"), std::to_string(file.bytes.size()));
  double duration = std::stod(closed.fields.at("duration"));
  EXPECT_NEAR(duration, closed.seconds - opened.seconds, 0.002);
  EXPECT_GE(duration, length - 0.5);
  EXPECT_LE(duration, length + 1.5);
}

// Two calls that overlap, a stuck box between calls (its alarm broken up by every frame), and a
// third call that fills the disk.
TEST(EventLog, ScriptedDayMatchesWhatHappenedLineByLine) {
  LoggedRun run;
  run.world.BoxScript(
      "2 1 20 noise:1\n"
      "5 3 10 tone:440\n"
      "30 box stuck 5\n"
      "45 2 600 noise:2\n");
  run.world.SetDiskFree('C', 1'000'000);
  run.world.Computer().PowerOffAt(1000);
  std::vector<Logged> log = run.Run();
  ASSERT_EQ(run.status, 101);

  std::vector<std::string> names;
  for (const Logged& logged : log) names.push_back(logged.name);
  const std::vector<std::string> expected_names = {
      "start",      "recording_opened", "recording_opened", "recording_closed", "recording_closed",
      "box_failed", "box_back",         "recording_opened", "runtime_error",    "recording_closed",
      "end"};
  ASSERT_EQ(names, expected_names);

  EXPECT_EQ(log[0].fields.at("drives"), "C=" + run.world.Folder('C'));
  EXPECT_EQ(log[0].fields.at("linebox"), "script");
  EXPECT_FALSE(log[0].fields.at("version").empty());
  auto line1 = run.world.Recordings(0), line2 = run.world.Recordings(1),
       line3 = run.world.Recordings(2);
  ASSERT_EQ(line1.size(), 1u);
  ASSERT_EQ(line2.size(), 1u);
  ASSERT_EQ(line3.size(), 1u);
  ExpectRecording(log[1], log[4], line1[0], 1, 2, 20);
  ExpectRecording(log[2], log[3], line3[0], 3, 5, 10);

  // The alarm starts once the status line (moving every 0.25 s) has stood still for 31 ticks;
  // the box is back where the alarm stopped for good, within two ticks of the status line moving.
  constexpr double kTick = 65536.0 / 1193182.0;
  EXPECT_GE(log[5].seconds, 30 - 0.25 + 31 * kTick);
  EXPECT_LE(log[5].seconds, 30 + 32 * kTick + 0.02);
  EXPECT_GE(log[6].seconds, 35.0 - 2 * kTick);
  EXPECT_LT(log[6].seconds, 35.3);

  const Logged& error = log[8];
  EXPECT_EQ(error.fields.at("number"), "101");
  EXPECT_EQ(error.fields.at("path"), run.world.Folder('C') + "/2/" + line2[0].name);
  EXPECT_EQ(error.fields.at("reason"), std::strerror(ENOSPC));
  // The file that could not be written is closed at the end with what reached the disk.
  double length = log[9].seconds - log[7].seconds;
  ExpectRecording(log[7], log[9], line2[0], 2, 45, length);
  EXPECT_GT(length, 60);
  EXPECT_LT(length, 120);
  EXPECT_EQ(log[10].fields,
            (std::map<std::string, std::string>{{"cause", "exit"}, {"code", "101"}}));
  EXPECT_EQ(log[10].seconds, error.seconds);
}

struct EndCase {
  const char* name;
  std::vector<std::string> args;
  bool type_exit_code;
  int status;
  std::vector<std::string> last_lines;  // the log's last lines, without their time stamps
};

TEST(EventLog, TellsHowTheProgramEnded) {
  const std::vector<EndCase> cases = {
      {"exit code typed", {}, true, 0, {"end cause=exit code=0"}},
      {"power off", {}, false, computer::DosComputer::kPoweredOff, {"end cause=power_off"}},
      {"bad drive parameter",
       {"-3"},
       false,
       201,
       {"runtime_error number=201 reason=\"range check error\"", "end cause=exit code=201"}},
  };
  for (const EndCase& end : cases) {
    SCOPED_TRACE(end.name);
    LoggedRun run;
    if (end.type_exit_code) run.world.TypeExitCode(3, kSecretCode);
    run.world.Computer().PowerOffAt(10);
    std::vector<Logged> log = run.Run(end.args);
    EXPECT_EQ(run.status, end.status);
    ASSERT_GE(log.size(), end.last_lines.size() + 1);
    EXPECT_EQ(log.front().name, "start");
    for (size_t i = 0; i < end.last_lines.size(); ++i) {
      const std::string& text = log[log.size() - end.last_lines.size() + i].text;
      EXPECT_EQ(text.substr(text.find(' ') + 1), end.last_lines[i]);
    }
  }
}

// Lines kept while the screen is up reach the stream afterwards, in order; the file has each
// line at once, after what an earlier run left in it.
TEST(EventLog, HoldsTheStreamUntilReleasedAndAppendsToTheFile) {
  test_support::TempFolder temp;
  std::string path = temp.Write("events.log", "earlier\n");
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_NONBLOCK), 0);
  computer::EventLog log({pipe_fds[1], true, path});
  log.Write({0, "start", {{"version", "1"}}});
  log.Write({1500, "end", {{"cause", "exit"}, {"code", "0"}}});
  char buffer[256];
  EXPECT_LT(::read(pipe_fds[0], buffer, sizeof buffer), 0);
  const std::string lines =
      "1970-01-01T00:00:00.000 start version=1\n"
      "1970-01-01T00:00:01.500 end cause=exit code=0\n";
  std::ifstream file(path);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), {}), "earlier\n" + lines);
  log.ReleaseStream();
  ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, size_t(std::max<ssize_t>(got, 0))), lines);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

// What `systemctl stop` does: SIGTERM while a call is being recorded ends linerec through its
// regular shut-down, the recording closed with every byte, and the log says why it ended.
TEST(EventLog, TerminateSignalClosesRecordingsAndIsTheEndsCause) {
  test_support::TempFolder temp;
  std::string script = temp.Write("calls.txt", "1 1 3600 noise:5\n");
  std::string drive = temp / "drive_c";
  std::filesystem::create_directories(drive);
  int err_pipe[2];
  ASSERT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(err_pipe[1], STDERR_FILENO);
    int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(null_fd, STDOUT_FILENO);
    std::string drives = "PC_DRIVES=C=" + drive, box = "LINEBOX=script:" + script;
    std::string code = std::string("LINEREC_EXIT_CODE=") + kSecretCode;
    const char* env[] = {drives.c_str(), box.c_str(),      code.c_str(),
                         "PC_SPEED=max", "PC_SCREEN=none", nullptr};
    ::execle(LINEREC_BIN_DIR "/linerec", "linerec", nullptr, env);
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  FILE* from_child = ::fdopen(err_pipe[0], "r");
  std::vector<std::string> lines;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, from_child)) {
    lines.emplace_back(buffer);
    if (lines.back().find(" recording_opened ") != std::string::npos) break;
  }
  ::kill(child, SIGTERM);
  while (std::fgets(buffer, sizeof buffer, from_child)) lines.emplace_back(buffer);
  std::fclose(from_child);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::vector<Logged> log;
  for (std::string& line : lines) {
    line.pop_back();
    EXPECT_EQ(line.find(kSecretCode), std::string::npos) << line;
    if (Logged logged = ParseLine(line); !IsAlarm(logged)) log.push_back(std::move(logged));
  }
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].name, "recording_opened");
  EXPECT_EQ(log[2].name, "recording_closed");
  std::string file = log[2].fields["file"];
  ASSERT_EQ(file.rfind("C:\\1\\", 0), 0u) << file;
  EXPECT_EQ(log[2].fields["bytes"],
            std::to_string(std::filesystem::file_size(drive + "/1/" + file.substr(5))));
  EXPECT_GT(std::stoull(log[2].fields["bytes"]), 0u);
  EXPECT_EQ(log[3].text.substr(log[3].text.find(' ') + 1), "end cause=signal signal=TERM");
}

TEST(EventLog, SettingRefusesWhatCannotTakeTheLog) {
  test_support::TempFolder temp;
  const std::map<std::string, bool> values = {
      {temp / "events.log", true}, {temp.Path(), false}, {temp / "missing/events.log", false}};
  for (const auto& [value, good] : values) {
    const std::map<std::string, std::string> environment = {
        {"PC_DRIVES", "C=" + temp.Path()}, {"LINEBOX", "off"}, {"LINEREC_EVENT_LOG", value}};
    std::string error;
    auto settings = computer::LoadSettings(
        [&environment](const char* name) -> const char* {
          auto it = environment.find(name);
          return it == environment.end() ? nullptr : it->second.c_str();
        },
        false, error);
    EXPECT_EQ(settings.has_value(), good) << value;
    if (good) {
      EXPECT_EQ(settings->event_log, value);
    } else {
      EXPECT_EQ(error.rfind("LINEREC_EVENT_LOG: ", 0), 0u) << error;
    }
  }
}

}  // namespace
}  // namespace recorder_test
