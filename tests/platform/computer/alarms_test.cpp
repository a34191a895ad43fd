// SPDX-License-Identifier: MIT
// The alarms: each at its limit and not before, once per episode; the alarm command with its
// arguments and environment; a command that hangs, fails or is missing never holds up the PC.
#include "platform/computer/alarms.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/computer/dos_computer.h"
#include "platform/computer/settings.h"
#include "platform/pc/machine.h"
#include "recorder/linerec.h"
#include "tests/support/temp_folder.h"

namespace computer {
namespace {

// 2005-03-07 09:04:00, local civil time.
constexpr int64_t kStart = 1110186240;

int64_t Ns(double seconds) { return std::llround(seconds * 1e9); }

// "SECONDS NAME key=value ...", seconds from power-on to the millisecond.
std::string Brief(const Event& event) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", double(event.local_ms - kStart * 1000) / 1000);
  std::string text = std::string(seconds) + " " + event.name;
  for (const auto& [key, value] : event.fields)
    text.append(" ").append(key).append("=").append(value);
  return text;
}

// A bare machine and bus with the alarms on them; the test publishes what the PC would see.
class AlarmRig {
 public:
  explicit AlarmRig(const AlarmSettings& settings) : machine_(pc::MachineOptions{kStart}) {
    bus_.Subscribe([this](const Event& event) {
      if (event.name.rfind("alarm", 0) == 0) seen_.push_back(event);
    });
    alarms_ =
        std::make_unique<Alarms>(machine_, bus_, settings, [this](char) { return free_bytes_; });
  }

  // Publishes at `seconds` from power-on; `line` 0 for an event of no line.
  void At(double seconds, const std::string& name, int line = 0, host::EventFields fields = {}) {
    if (line != 0) {
      fields.insert(fields.begin(),
                    {"file", "C:\\" + std::to_string(line) + "\\CALL." + std::to_string(line)});
    }
    machine_.Schedule(Ns(seconds), [this, name, fields](int64_t) {
      bus_.Publish(Event{kStart * 1000 + machine_.NowNs() / 1'000'000, name, fields});
    });
  }
  void FreeAt(double seconds, std::optional<uint64_t> bytes) {
    machine_.Schedule(Ns(seconds), [this, bytes](int64_t) { free_bytes_ = bytes; });
  }
  void RunTo(double seconds) { machine_.Advance(Ns(seconds) - machine_.NowNs()); }
  // Runs on in small steps, as a program's interrupt points would, until `done` holds.
  template <typename Done>
  void RunUntil(Done done, double at_most_seconds) {
    while (!done() && machine_.NowNs() < Ns(at_most_seconds)) machine_.Advance(Ns(0.01));
  }
  void Finish() { alarms_->Finish(); }

  std::vector<std::string> Seen() const {
    std::vector<std::string> seen;
    for (const Event& event : seen_) seen.push_back(Brief(event));
    return seen;
  }
  const std::vector<Event>& Events() const { return seen_; }
  bool SawOutcome(const std::string& outcome) const {
    for (const Event& event : seen_) {
      if (event.Field("outcome") == outcome) return true;
    }
    return false;
  }
  double Now() const { return double(machine_.NowNs()) / 1e9; }

 private:
  pc::Machine machine_;
  EventBus bus_;
  std::vector<Event> seen_;
  std::optional<uint64_t> free_bytes_;
  std::unique_ptr<Alarms> alarms_;
};

struct Happening {
  double seconds;
  const char* name;
  int line;
  host::EventFields fields;
};

struct AlarmCase {
  const char* name;
  AlarmSettings settings;
  std::vector<Happening> happenings;
  std::vector<std::pair<double, std::optional<uint64_t>>> free_space;
  double run_to;
  std::vector<std::string> alarms;
};

AlarmSettings Only(const std::function<void(AlarmSettings&)>& change) {
  AlarmSettings settings;
  settings.box_failed = settings.abnormal_end = false;
  settings.stuck_line_s = 0;
  settings.low_space_bytes = 0;
  change(settings);
  return settings;
}

const AlarmSettings kStuck2h = Only([](AlarmSettings& s) { s.stuck_line_s = 7200; });
const AlarmSettings kSilent1h = Only([](AlarmSettings& s) { s.silent_line_s = 3600; });
const AlarmSettings kLowSpace = Only([](AlarmSettings& s) { s.low_space_bytes = 1000; });
const AlarmSettings kEnds = Only([](AlarmSettings& s) { s.abnormal_end = true; });

const std::vector<AlarmCase>& AlarmCases() {
  static const std::vector<AlarmCase> cases = {
      {"box failed, on by default",
       AlarmSettings{},
       {{0, "start", 0, {}}, {100.5, "box_failed", 0, {}}, {200, "box_back", 0, {}}},
       {},
       300,
       {"100.500 alarm kind=box_failed"}},
      {"box failed, switched off",
       Only([](AlarmSettings&) {}),
       {{0, "start", 0, {}}, {100.5, "box_failed", 0, {}}},
       {},
       300,
       {}},
      {"one recording open past the limit, once",
       kStuck2h,
       {{0, "start", 0, {}}, {10, "recording_opened", 3, {}}, {20000, "recording_closed", 3, {}}},
       {},
       30000,
       {"7210.000 alarm kind=stuck_line line=3 since=2005-03-07T09:04:10 limit=7200"}},
      {"closed a moment before the limit",
       kStuck2h,
       {{0, "start", 0, {}}, {10, "recording_opened", 3, {}}, {7209.9, "recording_closed", 3, {}}},
       {},
       30000,
       {}},
      {"back to back with gaps shorter than a pause",
       kStuck2h,
       {{0, "start", 0, {}},
        {1, "recording_opened", 5, {}},
        {3000, "recording_closed", 5, {}},
        {3009, "recording_opened", 5, {}},
        {6000, "recording_closed", 5, {}},
        {6009.5, "recording_opened", 5, {}},
        {9000, "recording_closed", 5, {}}},
       {},
       30000,
       {"7201.000 alarm kind=stuck_line line=5 since=2005-03-07T09:04:01 limit=7200"}},
      {"a pause of ten seconds starts over",
       kStuck2h,
       {{0, "start", 0, {}},
        {1, "recording_opened", 5, {}},
        {3000, "recording_closed", 5, {}},
        {3010, "recording_opened", 5, {}},
        {10209, "recording_closed", 5, {}}},
       {},
       30000,
       {}},
      {"the limit passes in a short gap: raised as the line goes on",
       kStuck2h,
       {{0, "start", 0, {}},
        {1, "recording_opened", 2, {}},
        {7199, "recording_closed", 2, {}},
        {7205, "recording_opened", 2, {}},
        {7300, "recording_closed", 2, {}}},
       {},
       30000,
       {"7205.000 alarm kind=stuck_line line=2 since=2005-03-07T09:04:01 limit=7200"}},
      {"a line stays silent from the start, another from its last call",
       Only([](AlarmSettings& s) { s.silent_line_s = 3600; }),
       {{0, "start", 0, {}},
        {10, "recording_opened", 1, {}},
        {3590, "recording_closed", 1, {}},
        {5, "recording_opened", 2, {}},
        {100, "recording_closed", 2, {}},
        {3000, "recording_opened", 2, {}},
        {3100, "recording_closed", 2, {}},
        {3, "recording_opened", 3, {}},
        {4, "recording_opened", 4, {}},
        {5, "recording_opened", 5, {}},
        {6, "recording_opened", 6, {}},
        {7, "recording_opened", 7, {}},
        {8, "recording_opened", 8, {}}},
       {},
       7199.999,
       {"6700.000 alarm kind=silent_line line=2 since=2005-03-07T09:55:40 limit=3600",
        "7190.000 alarm kind=silent_line line=1 since=2005-03-07T10:03:50 limit=3600"}},
      {"silent from the start",
       kSilent1h,
       {{0, "start", 0, {}},
        {1, "recording_opened", 1, {}},
        {2, "recording_opened", 2, {}},
        {3, "recording_opened", 3, {}},
        {4, "recording_opened", 4, {}},
        {5, "recording_opened", 5, {}},
        {6, "recording_opened", 6, {}},
        {7, "recording_opened", 7, {}}},
       {},
       7000,
       {"3600.000 alarm kind=silent_line line=8 since=2005-03-07T09:04:00 limit=3600"}},
      {"silent lines are off by default", AlarmSettings{}, {{0, "start", 0, {}}}, {}, 1e6, {}},
      {"free space below the limit at the next minute's look, once",
       kLowSpace,
       {{0, "start", 0, {}}},
       {{0, 5000}, {130, 1000}, {150, 999}, {200, 10}},
       1000,
       {"180.000 alarm kind=low_space drive=C free=999 limit=1000"}},
      {"low again after being back above it",
       kLowSpace,
       {{0, "start", 0, {}}, {2, "recording_opened", 4, {{"line", "4"}}}},
       {{0, 500}, {100, 1000}, {200, 1}},
       300,
       {"0.000 alarm kind=low_space drive=C free=500 limit=1000",
        "240.000 alarm kind=low_space drive=C free=1 limit=1000"}},
      {"the exit code's end is regular",
       kEnds,
       {{0, "start", 0, {}}, {50, "end", 0, {{"cause", "exit"}, {"code", "0"}}}},
       {},
       100,
       {}},
      {"a run-time error's end",
       kEnds,
       {{0, "start", 0, {}}, {50, "end", 0, {{"cause", "exit"}, {"code", "101"}}}},
       {},
       100,
       {"50.000 alarm kind=abnormal_end cause=exit code=101"}},
      {"a signal's end",
       kEnds,
       {{0, "start", 0, {}}, {50, "end", 0, {{"cause", "signal"}, {"signal", "TERM"}}}},
       {},
       100,
       {"50.000 alarm kind=abnormal_end cause=signal signal=TERM"}},
      {"the power's end",
       kEnds,
       {{0, "start", 0, {}}, {50, "end", 0, {{"cause", "power_off"}}}},
       {},
       100,
       {"50.000 alarm kind=abnormal_end cause=power_off"}},
      {"a line that cannot record: once, until the line records again",
       AlarmSettings{},
       {{0, "start", 0, {}},
        {10, "recording_failed", 3, {{"error", "3"}, {"reason", "Not a directory"}}},
        {20, "recording_failed", 3, {{"error", "3"}, {"reason", "Not a directory"}}},
        {30, "recording_failed", 5, {{"error", "80"}, {"reason", "no free name"}}},
        {40, "recording_opened", 3, {}},
        {45, "recording_closed", 3, {}},
        {50, "recording_failed", 3, {{"error", "5"}, {"reason", "Operation not permitted"}}}},
       {},
       100,
       {"10.000 alarm kind=recording_failed line=3 file=C:\\3\\CALL.3 error=3 reason=Not a "
        "directory",
        "30.000 alarm kind=recording_failed line=5 file=C:\\5\\CALL.5 error=80 reason=no free name",
        "50.000 alarm kind=recording_failed line=3 file=C:\\3\\CALL.3 error=5 reason=Operation "
        "not permitted"}},
      {"a line that cannot record, switched off",
       Only([](AlarmSettings& s) { s.recording_failed = false; }),
       {{0, "start", 0, {}}, {10, "recording_failed", 3, {{"error", "3"}, {"reason", "gone"}}}},
       {},
       100,
       {}},
      {"nothing is watched after the end",
       AlarmSettings{},
       {{0, "start", 0, {}},
        {1, "recording_opened", 1, {}},
        {50, "end", 0, {{"cause", "exit"}, {"code", "0"}}},
        {60, "box_failed", 0, {}}},
       {{0, 1u << 31}, {55, 1}},
       30000,
       {}},
  };
  return cases;
}

TEST(Alarms, EachFiresAtItsLimitAndNotBefore) {
  for (const AlarmCase& row : AlarmCases()) {
    SCOPED_TRACE(row.name);
    AlarmRig rig(row.settings);
    for (const Happening& happening : row.happenings) {
      rig.At(happening.seconds, happening.name, happening.line, happening.fields);
    }
    for (const auto& [seconds, bytes] : row.free_space) rig.FreeAt(seconds, bytes);
    rig.RunTo(row.run_to);
    EXPECT_EQ(rig.Seen(), row.alarms);
  }
}

// A script of the test's own that writes what it was given, one item a line, and ends with
// `status`.
std::string WriteRecordingCommand(const test_support::TempFolder& temp, int status) {
  std::string script =
      temp.Write("record.sh",
                 "#!/bin/sh\n"
                 "for arg in \"$@\"; do echo \"arg $arg\"; done > \"" +
                     temp / "given" +
                     "\"\n"
                     "env | grep '^LINEREC_ALARM_' | sort | sed 's/^/env /' >> \"" +
                     temp / "given" +
                     "\"\n"
                     "exit " +
                     std::to_string(status) + "\n");
  chmod(script.c_str(), 0755);
  return script;
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(AlarmCommand, GetsTheAlarmAsArgumentsAndEnvironment) {
  test_support::TempFolder temp;
  AlarmSettings settings = kStuck2h;
  settings.command = WriteRecordingCommand(temp, 0);
  AlarmRig rig(settings);
  rig.At(0, "start");
  rig.At(10, "recording_opened", 3);
  rig.RunTo(7300);
  rig.Finish();

  EXPECT_EQ(Lines(temp / "given"),
            (std::vector<std::string>{
                "arg stuck_line", "arg 3", "arg since=2005-03-07T09:04:10", "arg limit=7200",
                std::string("env LINEREC_ALARM_EVENT=2005-03-07T11:04:10.000 alarm kind=stuck_line "
                            "line=3 since=2005-03-07T09:04:10 limit=7200"),
                "env LINEREC_ALARM_KIND=stuck_line", "env LINEREC_ALARM_LIMIT=7200",
                "env LINEREC_ALARM_LINE=3", "env LINEREC_ALARM_SINCE=2005-03-07T09:04:10"}));
  ASSERT_EQ(rig.Events().size(), 3u);
  EXPECT_EQ(rig.Events()[1].Field("outcome"), "started");
  EXPECT_EQ(rig.Events()[1].Field("kind"), "stuck_line");
  EXPECT_EQ(rig.Events()[1].Field("line"), "3");
  EXPECT_FALSE(rig.Events()[1].Field("pid").empty());
  EXPECT_EQ(Brief(rig.Events()[2]).substr(9),
            "alarm_command outcome=exited kind=stuck_line line=3 code=0");
}

// What the command prints is an event line of its own, never an outcome of the run.
TEST(AlarmCommand, WhatItPrintsIsAnAlarmOutputLine) {
  test_support::TempFolder temp;
  AlarmSettings settings = Only([](AlarmSettings& s) { s.box_failed = true; });
  settings.command = temp.Write("say.sh", "#!/bin/sh\necho \"told: $1\"\necho oops >&2\n");
  chmod(settings.command.c_str(), 0755);
  AlarmRig rig(settings);
  rig.At(0, "start");
  rig.At(1, "box_failed");
  rig.RunUntil([&rig] { return rig.SawOutcome("exited"); }, 60);
  rig.Finish();
  std::vector<std::string> printed;
  for (const Event& event : rig.Events()) {
    if (event.name != "alarm_output") continue;
    printed.push_back(event.Field("kind") + " " + event.Field("stream") + " " +
                      event.Field("text"));
    EXPECT_EQ(event.Field("outcome"), "");
  }
  std::sort(printed.begin(), printed.end());
  EXPECT_EQ(printed, (std::vector<std::string>{"box_failed stderr oops",
                                               "box_failed stdout told: box_failed"}));
}

struct CommandFault {
  const char* name;
  std::string script;  // "" for a command that is not there
  std::string outcome;
};

// The PC goes on through each fault, and the alarms after it are told as well.
TEST(AlarmCommand, MissingFailingOrHangingCommandIsToldAndThePcGoesOn) {
  const std::vector<CommandFault> faults = {
      {"missing", "", "outcome=failed kind=box_failed reason=No such file or directory"},
      {"failing", "#!/bin/sh\nexit 3\n", "outcome=failed kind=box_failed code=3"},
      {"hanging, ended by TERM", "#!/bin/sh\nsleep 60\n",
       "outcome=timed_out kind=box_failed after=0.4 signal=TERM"},
      {"hanging through TERM, ended by KILL", "#!/bin/sh\ntrap '' TERM\nsleep 60\nsleep 60\n",
       "outcome=timed_out kind=box_failed after=0.4 signal=KILL"},
  };
  for (const CommandFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    test_support::TempFolder temp;
    AlarmSettings settings;
    settings.command = temp / "alarm.sh";
    settings.command_timeout_s = 0.4;
    if (!fault.script.empty()) {
      temp.Write("alarm.sh", fault.script);
      chmod(settings.command.c_str(), 0755);
    }
    AlarmRig rig(settings);
    rig.At(0, "start");
    rig.At(1, "box_failed");
    rig.At(1.5, "box_failed");
    rig.RunTo(1.55);
    // Whatever the command does, the PC's thread is back before it could have timed out.
    EXPECT_FALSE(rig.SawOutcome("timed_out"));
    std::vector<std::string> outcomes;
    auto both_told = [&] {
      outcomes.clear();
      for (const Event& event : rig.Events()) {
        if (event.name == "alarm_command" && event.Field("outcome") != "started") {
          std::string brief = Brief(event);
          outcomes.push_back(brief.substr(brief.find("outcome=")));
        }
      }
      return outcomes.size() == 2;
    };
    rig.RunUntil(both_told, 1e6);
    EXPECT_EQ(outcomes, (std::vector<std::string>{fault.outcome, fault.outcome}));
    EXPECT_EQ(std::count_if(rig.Events().begin(), rig.Events().end(),
                            [](const Event& e) { return e.name == "alarm"; }),
              2);
  }
}

// The recorder itself on the emulated PC: its box fails, the alarm command hangs, and the
// recorder records the calls that come while the command waits for its time limit.
TEST(AlarmCommand, HangingCommandIsEndedWhileTheRecorderGoesOnRecording) {
  test_support::TempFolder temp;
  std::string script = "10 box dead 3\n";
  for (int call = 0; call < 600; ++call) {
    script += std::to_string(30 + call * 60) + " " + std::to_string(1 + call % 8) +
              " 20 noise:" + std::to_string(call + 1) + "\n";
  }
  std::string hanging = temp.Write("hang.sh", "#!/bin/sh\nsleep 60\n");
  chmod(hanging.c_str(), 0755);
  const std::map<std::string, std::string> environment = {
      {"PC_DRIVES", "C=" + temp.Path()},
      {"PC_SPEED", "max"},
      {"PC_CLOCK", "2005-03-07T09:04:00"},
      {"LINEBOX", "script:" + temp.Write("calls.txt", script)},
      {"LINEREC_ALARM_COMMAND", hanging},
      {"LINEREC_ALARM_COMMAND_TIMEOUT", "0.5"},
      {"LINEREC_ALARM_ABNORMAL_END", "off"}};
  std::string error;
  auto settings = LoadSettings(
      [&environment](const char* name) -> const char* {
        auto it = environment.find(name);
        return it == environment.end() ? nullptr : it->second.c_str();
      },
      false, error);
  ASSERT_TRUE(settings.has_value()) << error;
  DosComputer computer(*settings);
  std::vector<std::string> seen;
  computer.Events().Subscribe([&](const Event& event) {
    if (event.name == "recording_opened" || event.name == "alarm" ||
        event.name == "alarm_command" || event.name == "end") {
      seen.push_back(event.name +
                     (event.name == "alarm_command" ? " " + event.Field("outcome") : ""));
    }
    // Ended once the command is: at the latest after 600 calls (ten emulated hours).
    if (event.Field("outcome") == "timed_out") {
      computer.PowerOffAt(double(computer.Machine().NowNs()) / 1e9 + 1);
    }
  });
  computer.PowerOffAt(36100);
  EXPECT_EQ(computer.Run(&linerec::LinerecMain, {}), DosComputer::kPoweredOff);

  auto at = [&seen](const std::string& name) {
    return std::find(seen.begin(), seen.end(), name) - seen.begin();
  };
  ASSERT_LT(at("alarm"), at("alarm_command started"));
  ASSERT_LT(at("alarm_command started"), at("alarm_command timed_out"));
  EXPECT_LT(at("alarm_command timed_out"), at("end"));
  auto recorded_meanwhile =
      std::count(seen.begin() + at("alarm_command started"),
                 seen.begin() + at("alarm_command timed_out"), "recording_opened");
  EXPECT_GT(recorded_meanwhile, 0);
}

struct SettingCase {
  std::map<std::string, std::string> environment;
  std::string fault;  // "" for good settings
};

TEST(AlarmSettings, ReadWithUnitsAndBadOnesNamed) {
  const std::vector<SettingCase> bad = {
      {{{"LINEREC_ALARM_BOX_FAILED", "yes"}},
       "LINEREC_ALARM_BOX_FAILED: expected 'on' or 'off', got 'yes'"},
      {{{"LINEREC_ALARM_STUCK_LINE", "2x"}},
       "LINEREC_ALARM_STUCK_LINE: expected 'off' or a time up to 366d such as '7200', '90m' or "
       "'2h', got '2x'"},
      {{{"LINEREC_ALARM_SILENT_LINE", "367d"}},
       "LINEREC_ALARM_SILENT_LINE: expected 'off' or a time up to 366d such as '7200', '90m' or "
       "'2h', got '367d'"},
      {{{"LINEREC_ALARM_LOW_SPACE", "-1"}},
       "LINEREC_ALARM_LOW_SPACE: expected 'off' or a size in bytes such as '1073741824', '500M' or "
       "'2G', got '-1'"},
      {{{"LINEREC_ALARM_ABNORMAL_END", "1"}},
       "LINEREC_ALARM_ABNORMAL_END: expected 'on' or 'off', got '1'"},
      {{{"LINEREC_ALARM_COMMAND", "mail-me"}},
       "LINEREC_ALARM_COMMAND: expected the absolute path of a program, got 'mail-me'"},
      {{{"LINEREC_ALARM_COMMAND_TIMEOUT", "0"}},
       "LINEREC_ALARM_COMMAND_TIMEOUT: expected a number of seconds above 0 and up to 86400, got "
       "'0'"},
  };
  test_support::TempFolder drive_c;
  const std::string drives = "C=" + drive_c.Path();
  for (const SettingCase& row : bad) {
    std::string error;
    auto getenv = [&row, &drives](const char* name) -> const char* {
      if (std::string(name) == "PC_DRIVES") return drives.c_str();
      auto it = row.environment.find(name);
      return it == row.environment.end() ? nullptr : it->second.c_str();
    };
    EXPECT_FALSE(LoadSettings(getenv, false, error).has_value());
    EXPECT_EQ(error, row.fault);
  }

  const std::map<std::string, std::string> good = {
      {"LINEREC_ALARM_BOX_FAILED", "off"},     {"LINEREC_ALARM_STUCK_LINE", "90m"},
      {"LINEREC_ALARM_SILENT_LINE", "2D"},     {"LINEREC_ALARM_LOW_SPACE", "500M"},
      {"LINEREC_ALARM_ABNORMAL_END", "off"},   {"LINEREC_ALARM_COMMAND", "/usr/bin/logger"},
      {"LINEREC_ALARM_COMMAND_TIMEOUT", "2.5"}};
  std::string error;
  auto settings = LoadSettings(
      [&good, &drives](const char* name) -> const char* {
        if (std::string(name) == "PC_DRIVES") return drives.c_str();
        auto it = good.find(name);
        return it == good.end() ? nullptr : it->second.c_str();
      },
      false, error);
  ASSERT_TRUE(settings.has_value()) << error;
  const AlarmSettings& alarms = settings->alarms;
  EXPECT_FALSE(alarms.box_failed);
  EXPECT_EQ(alarms.stuck_line_s, 90 * 60);
  EXPECT_EQ(alarms.silent_line_s, 2 * 24 * 3600);
  EXPECT_EQ(alarms.low_space_bytes, 500u << 20);
  EXPECT_FALSE(alarms.abnormal_end);
  EXPECT_EQ(alarms.command, "/usr/bin/logger");
  EXPECT_EQ(alarms.command_timeout_s, 2.5);
}

}  // namespace
}  // namespace computer
