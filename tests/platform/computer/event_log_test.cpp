// SPDX-License-Identifier: MIT
// The event log of the recorder's days: what the PC saw (recordings opened and closed, the box
// failing and coming back, a run-time error, the end and its cause) written line by line, with
// the exit code nowhere in it.
#include "platform/computer/event_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/recording_name.h"
#include "platform/host/dos_datetime.h"
#include "tests/support/recorder_world.h"

namespace recorder_test {
namespace {

constexpr char kSecretCode[] = "24681357913579";
// A bound on waits for the log's own thread, far above what they take.
constexpr double kGenerousS = 10;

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
    EXPECT_TRUE(log->Drain(kGenerousS));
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
  // The name's moment is the recorder's clock as it last read it, within a second before the
  // moment the file was made.
  std::optional<common::DecodedRecordingName> named = common::DecodeRecordingName(file.name);
  ASSERT_TRUE(named.has_value()) << file.name;
  const common::RecordingTime& t = named->start;
  int64_t name_seconds =
      host::LocalSecondsFromCivil({t.year, t.month, t.day, t.hour, t.minute, t.second});
  int64_t made_seconds = kDefaultClock + int64_t(opened.seconds);
  EXPECT_EQ(opened.fields.at("time"), host::EventTime(name_seconds));
  EXPECT_EQ(opened.fields.at("host_time").substr(0, 19), host::EventTime(made_seconds));
  EXPECT_LE(name_seconds, made_seconds);
  EXPECT_GE(name_seconds, made_seconds - 1);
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
// line as soon as the log's thread has written it, after what an earlier run left in it.
TEST(EventLog, HoldsTheStreamUntilReleasedAndAppendsToTheFile) {
  test_support::TempFolder temp;
  std::string path = temp.Write("events.log", "earlier\n");
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_NONBLOCK), 0);
  computer::EventLog log({pipe_fds[1], true, path});
  log.Write({0, "start", {{"version", "1"}}});
  log.Write({1500, "end", {{"cause", "exit"}, {"code", "0"}}});
  ASSERT_TRUE(log.Drain(kGenerousS));
  char buffer[256];
  EXPECT_LT(::read(pipe_fds[0], buffer, sizeof buffer), 0);
  const std::string lines =
      "1970-01-01T00:00:00.000 start version=1\n"
      "1970-01-01T00:00:01.500 end cause=exit code=0\n";
  std::ifstream file(path);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), {}), "earlier\n" + lines);
  log.ReleaseStream();
  ASSERT_TRUE(log.Drain(kGenerousS));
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

// The log's own lines (events_dropped, event_log_failed, event_log_back) and the test's, read
// back from an output.
struct Received {
  std::vector<Logged> lines;   // whole lines only
  int64_t events = 0;          // the test's "e" lines
  int64_t dropped = 0;         // what the events_dropped lines count of this output
  int64_t told_for_other = 0;  // what they count of the other one, at the end
  bool in_order = true;        // the test's lines came in the order written, none torn
  int64_t last = -1;

  void Add(const std::string& text) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (in.eof() && text.back() != '\n') break;  // a line cut short by the end
      Logged logged = ParseLine(line);
      if (logged.name == "e") {
        int64_t n = std::stoll(logged.fields["n"]);
        in_order &= n > last && logged.fields["pad"] == std::string(60, 'x');
        last = n;
        ++events;
      }
      if (logged.name == "events_dropped") {
        (logged.fields.count("output") ? told_for_other : dropped) +=
            std::stoll(logged.fields["count"]);
      }
      lines.push_back(std::move(logged));
    }
  }
  std::vector<std::string> Named(const std::string& name) const {
    std::vector<std::string> texts;
    for (const Logged& logged : lines) {
      if (logged.name == name) texts.push_back(logged.text.substr(logged.text.find(' ') + 1));
    }
    return texts;
  }
};

computer::EventLogOptions Options(int stream_fd, std::string file = "") {
  computer::EventLogOptions options;
  options.stream_fd = stream_fd;
  options.file = std::move(file);
  return options;
}

computer::Event Numbered(int n) {
  return {kDefaultClock * 1000 + n, "e", {{"n", std::to_string(n)}, {"pad", std::string(60, 'x')}}};
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// What a descriptor holds now, without waiting.
std::string ReadNow(int fd) {
  std::string text;
  char buffer[65536];
  for (ssize_t got;
       (got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0 ||
       (got < 0 && errno == ENOTSOCK && (got = ::read(fd, buffer, sizeof buffer)) > 0);) {
    text.append(buffer, size_t(got));
  }
  return text;
}

// A stream whose reader does not read: `fds[0]` to read (never blocking), `fds[1]` the log's.
struct StalledStream {
  const char* name;
  void (*make)(const test_support::TempFolder& temp, int fds[2]);
};

const std::vector<StalledStream> kStalledStreams = {
    {"fifo, as a pipe to a logger",
     [](const test_support::TempFolder& temp, int fds[2]) {
       std::string path = temp / "fifo";
       ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       fds[0] = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
       fds[1] = ::open(path.c_str(), O_WRONLY);
     }},
    {"stream socket, as the journal's",
     [](const test_support::TempFolder&, int fds[2]) {
       ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
     }},
};

// Many times what the stream and the queue hold.
constexpr int kFloodLines = 20000;

// Runs `writes` on a thread of its own, as the PC's; true when it returned while the reader
// stood still. Either way the reader is read until the writer is done, so nothing is left hanging.
template <typename Writes>
bool ReturnsWhileStalled(int reader, Writes writes, Received& received) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread pc([&] {
    writes();
    done.set_value();
  });
  bool returned =
      finished.wait_for(std::chrono::duration<double>(kGenerousS)) == std::future_status::ready;
  while (finished.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    received.Add(ReadNow(reader));
  }
  pc.join();
  return returned;
}

// A stuck journal: the PC's thread writes many times what the stream and the queue can hold,
// and every Write returns while nothing is read; once the reader reads again, what did not fit
// is counted there.
TEST(EventLog, StalledStreamNeverHoldsUpThePc) {
  for (const StalledStream& kind : kStalledStreams) {
    SCOPED_TRACE(kind.name);
    test_support::TempFolder temp;
    int fds[2] = {-1, -1};
    kind.make(temp, fds);
    ASSERT_GE(fds[0], 0);
    ASSERT_GE(fds[1], 0);
    {
      computer::EventLogOptions options = Options(fds[1]);
      options.queue_bytes = 16 * 1024;
      computer::EventLog log(options);
      Received received;
      EXPECT_TRUE(ReturnsWhileStalled(
          fds[0],
          [&] {
            for (int n = 0; n < kFloodLines; ++n) log.Write(Numbered(n));
          },
          received));
      for (int round = 0; round < 100 && !log.Drain(0.1); ++round) received.Add(ReadNow(fds[0]));
      ASSERT_TRUE(log.Drain(0));
      received.Add(ReadNow(fds[0]));
      EXPECT_TRUE(received.in_order);
      EXPECT_GT(received.dropped, 0);
      EXPECT_EQ(received.events + received.dropped, kFloodLines);
      EXPECT_EQ(int64_t(log.StreamLinesLost()), received.dropped);
      EXPECT_EQ(received.lines.back().name, "events_dropped");
    }
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

// The end drains for drain_limit_s at most: with the stream stuck, the file has every line and
// then the count of those the stream never took.
TEST(EventLog, EndWaitsOnAStuckStreamOnlyForItsLimit) {
  test_support::TempFolder temp;
  int fds[2] = {-1, -1};
  kStalledStreams[0].make(temp, fds);
  ASSERT_GE(fds[1], 0);
  // A pipe smaller than the queue: even a writer thread that barely ran during the flood is
  // left with lines the stream never takes.
  ASSERT_GT(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
  std::string path = temp / "events.log";
  computer::EventLogOptions options = Options(fds[1], path);
  options.queue_bytes = 16 * 1024;
  options.drain_limit_s = 0.2;
  auto log = std::make_unique<computer::EventLog>(options);
  Received streamed;
  EXPECT_TRUE(ReturnsWhileStalled(
      fds[0],
      [&] {
        for (int n = 0; n < kFloodLines; ++n) log->Write(Numbered(n));
        log.reset();
      },
      streamed));
  streamed.Add(ReadNow(fds[0]));
  Received filed;
  filed.Add(FileText(path));
  EXPECT_TRUE(streamed.in_order);
  EXPECT_TRUE(filed.in_order);
  ASSERT_FALSE(filed.lines.empty());
  const Logged& left_over = filed.lines.back();
  ASSERT_EQ(left_over.name, "events_dropped");
  EXPECT_EQ(left_over.fields.at("output"), "stream");
  EXPECT_GT(filed.told_for_other, 0);
  // Every line is in each output or counted there, or (the end's lines) counted in the other.
  EXPECT_EQ(streamed.events + streamed.dropped + filed.told_for_other, kFloodLines);
  EXPECT_EQ(filed.events + filed.dropped + streamed.told_for_other, kFloodLines);
  ::close(fds[0]);
  ::close(fds[1]);
}

// logrotate without copytruncate renames the file, or it is deleted: the next lines go to a
// new file under the path (looked at before every line here, every few seconds by default).
TEST(EventLog, FileFollowsItsPathWhenRenamedOrDeleted) {
  test_support::TempFolder temp;
  std::string path = temp / "events.log";
  computer::EventLogOptions options = Options(-1, path);
  options.reopen_check_s = 0;
  computer::EventLog log(options);
  auto write = [&log](int n) {
    log.Write(Numbered(n));
    ASSERT_TRUE(log.Drain(kGenerousS));
  };
  write(0);
  ASSERT_EQ(::rename(path.c_str(), (path + ".1").c_str()), 0);
  write(1);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  write(2);
  Received rotated, current;
  rotated.Add(FileText(path + ".1"));
  current.Add(FileText(path));
  ASSERT_EQ(rotated.lines.size(), 1u);
  EXPECT_EQ(rotated.lines[0].fields["n"], "0");
  ASSERT_EQ(current.lines.size(), 1u);
  EXPECT_EQ(current.lines[0].fields["n"], "2");
  EXPECT_TRUE(log.FileOk());
}

struct FileFault {
  const char* name;
  std::string file;
  int error;
};

// A file that takes no line (a full disk, a name the system refuses) is told once on the
// stream, and every line it did not get is counted.
TEST(EventLog, FailedFileIsToldOnceAndItsLinesCounted) {
  test_support::TempFolder temp;
  const std::vector<FileFault> faults = {
      {"full disk", "/dev/full", ENOSPC},
      {"name too long", temp / (std::string(300, 'n') + ".log"), ENAMETOOLONG},
  };
  for (const FileFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    {
      computer::EventLog log(Options(fds[1], fault.file));
      for (int n = 0; n < 3; ++n) log.Write(Numbered(n));
      ASSERT_TRUE(log.Drain(kGenerousS));
      Received streamed;
      streamed.Add(ReadNow(fds[0]));
      EXPECT_EQ(streamed.events, 3);
      EXPECT_EQ(
          streamed.Named("event_log_failed"),
          std::vector<std::string>{"event_log_failed output=file file=" + fault.file +
                                   " reason=" + host::EventValue(std::strerror(fault.error))});
      EXPECT_EQ(log.FileLinesLost(), 3u);
      EXPECT_FALSE(log.FileOk());
    }
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

// After a failure each line tries the file again: once its folder is back, the file takes the
// next line, led by the count of those it missed, and the stream says it is back.
TEST(EventLog, FileComesBackAndSaysWhatItMissed) {
  test_support::TempFolder temp;
  std::string path = temp / "gone/events.log";
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  {
    computer::EventLog log(Options(fds[1], path));
    log.Write(Numbered(0));
    log.Write(Numbered(1));
    ASSERT_TRUE(log.Drain(kGenerousS));
    std::filesystem::create_directory(temp / "gone");
    log.Write(Numbered(2));
    ASSERT_TRUE(log.Drain(kGenerousS));
    Received streamed, filed;
    streamed.Add(ReadNow(fds[0]));
    filed.Add(FileText(path));
    EXPECT_EQ(streamed.events, 3);
    EXPECT_EQ(streamed.Named("event_log_failed").size(), 1u);
    EXPECT_EQ(streamed.Named("event_log_back"),
              std::vector<std::string>{"event_log_back output=file file=" + path + " count=2"});
    ASSERT_EQ(filed.lines.size(), 2u);
    EXPECT_EQ(filed.lines[0].text.substr(filed.lines[0].text.find(' ') + 1),
              "events_dropped count=2 reason=\"No such file or directory\"");
    EXPECT_EQ(filed.lines[1].fields["n"], "2");
    EXPECT_EQ(log.FileLinesLost(), 2u);
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace recorder_test
