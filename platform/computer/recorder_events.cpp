// SPDX-License-Identifier: MIT
#include "platform/computer/recorder_events.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/computer/dos_computer.h"
#include "platform/pc/machine.h"
#include "platform/pc/pit.h"

#ifndef LINEREC_VERSION
#define LINEREC_VERSION "unknown"
#endif

namespace computer {
namespace {

// The recorder looks for its marker file on every pass of its main loop, whatever else it does.
constexpr std::string_view kMarkerFile = "C:\\11$$.DAT";
constexpr double kAlarmToleranceHz = 5;

bool SameUpperCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i] >= 'a' && text[i] <= 'z' ? char(text[i] - 'a' + 'A') : text[i];
    if (ch != upper[i]) return false;
  }
  return true;
}

std::string DriveMapText(const host::DriveMap& drives) {
  std::string text;
  for (char letter : drives.Letters()) {
    if (!text.empty()) text += ';';
    text += std::string(1, letter) + "=" + drives.Folder(letter);
  }
  return text;
}

std::string LineBoxText(const Settings& settings) {
  if (!settings.line_box_text.empty()) return settings.line_box_text;
  switch (settings.line_box.kind) {
    case linebox::BoxProgram::Kind::kDemo:
      return "demo";
    case linebox::BoxProgram::Kind::kScript:
      return "script";
    case linebox::BoxProgram::Kind::kRaw:
      return "raw";
    case linebox::BoxProgram::Kind::kAlsa:
      return "alsa:" + settings.line_box.capture.device;
    case linebox::BoxProgram::Kind::kOff:
      break;
  }
  return "off";
}

// Where no host call failed, the error's own name says what went wrong.
std::string RunErrorName(int number) {
  switch (number) {
    case 2:
      return "file not found";
    case 3:
      return "path not found";
    case 4:
      return "too many open files";
    case 5:
      return "access denied";
    case 6:
      return "invalid handle";
    case 101:
      return "disk write error";
    case 201:
      return "range check error";
    case 203:
      return "heap overflow error";
    default:
      return "run-time error";
  }
}

std::string Seconds3(int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", double(ns) / 1e9);
  return text;
}

}  // namespace

int RecordingLine(std::string_view path) {
  bool shaped = path.size() > 5 && path[1] == ':' && path[2] == '\\' && path[3] >= '1' &&
                path[3] <= '8' && path[4] == '\\';
  if (!shaped || path.find('\\', 5) != std::string_view::npos) return 0;
  return path[3] - '0';
}

std::string SignalName(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "TERM";
    case SIGINT:
      return "INT";
    case SIGHUP:
      return "HUP";
    default:
      return std::to_string(signal_number);
  }
}

RecorderEvents::RecorderEvents(pc::Machine& machine, EventBus& bus) : machine_(machine), bus_(bus) {
  machine_.Timer().AddSpeakerListener([this](bool on, double hz) { OnSpeaker(on, hz); });
}

void RecorderEvents::Publish(std::string name, host::EventFields fields, int64_t at_ns) {
  int64_t local_ms = machine_.StartLocalSeconds() * 1000 + at_ns / 1'000'000;
  bus_.Publish(Event{local_ms, std::move(name), std::move(fields)});
}

void RecorderEvents::Publish(std::string name, host::EventFields fields) {
  Publish(std::move(name), std::move(fields), machine_.NowNs());
}

void RecorderEvents::OnFile(const dos::FileNotice& notice) {
  int line = RecordingLine(notice.dos_path);
  if (line == 0) return;
  std::string file(notice.dos_path);
  int64_t now_ns = machine_.NowNs();
  if (notice.kind == dos::FileNotice::Kind::kCreated) {
    open_[file] = OpenRecording{line, now_ns};
    int64_t local_seconds = machine_.StartLocalSeconds() + now_ns / 1'000'000'000;
    Publish(
        "recording_opened",
        {{"line", std::to_string(line)}, {"file", file}, {"time", host::EventTime(local_seconds)}});
    return;
  }
  auto opened = open_.find(file);
  int64_t opened_ns = opened == open_.end() ? now_ns : opened->second.opened_ns;
  if (opened != open_.end()) open_.erase(opened);
  Publish("recording_closed", {{"line", std::to_string(line)},
                               {"file", file},
                               {"bytes", std::to_string(notice.bytes)},
                               {"duration", Seconds3(now_ns - opened_ns)}});
}

void RecorderEvents::OnSearch(std::string_view pattern) {
  if (!SameUpperCase(pattern, kMarkerFile)) return;
  for (const auto& listener : pass_listeners_) listener();
}

void RecorderEvents::OnMainLoopPass(std::function<void()> listener) {
  pass_listeners_.push_back(std::move(listener));
}

void RecorderEvents::OnRunError(const dos::RunErrorNotice& notice) {
  host::EventFields fields = {{"number", std::to_string(notice.number)}};
  if (!notice.host_path.empty()) fields.emplace_back("path", std::string(notice.host_path));
  fields.emplace_back("reason", notice.host_errno != 0 ? std::strerror(notice.host_errno)
                                                       : RunErrorName(notice.number));
  Publish("runtime_error", std::move(fields));
}

void RecorderEvents::Start(const Settings& settings) {
  Publish("start", {{"version", LINEREC_VERSION},
                    {"drives", DriveMapText(settings.drives)},
                    {"linebox", LineBoxText(settings)}});
}

void RecorderEvents::End(int status, int shut_down_signal) {
  if (status == DosComputer::kPoweredOff) {
    Publish("end", {{"cause", "power_off"}});
  } else if (shut_down_signal != 0) {
    Publish("end", {{"cause", "signal"}, {"signal", SignalName(shut_down_signal)}});
  } else {
    Publish("end", {{"cause", "exit"}, {"code", std::to_string(status)}});
  }
}

void RecorderEvents::OnSpeaker(bool on, double hz) {
  bool alarm = on && hz > kAlarmHz - kAlarmToleranceHz && hz < kAlarmHz + kAlarmToleranceHz;
  if (alarm) {
    if (back_check_ != 0) machine_.Cancel(back_check_);
    back_check_ = 0;
    if (!box_failed_) Publish("box_failed", {});
    box_failed_ = true;
    return;
  }
  if (!box_failed_ || back_check_ != 0) return;
  int64_t quiet_since_ns = machine_.NowNs();
  back_check_ = machine_.Schedule(quiet_since_ns + kQuietBeforeBackNs,
                                  [this, quiet_since_ns](int64_t) { ConfirmBack(quiet_since_ns); });
}

// The box came back when the alarm stopped, which is the time the line says; a program that
// ends in the meantime never runs this, and the box is not said to be back.
void RecorderEvents::ConfirmBack(int64_t quiet_since_ns) {
  back_check_ = 0;
  box_failed_ = false;
  Publish("box_back", {}, quiet_since_ns);
}

}  // namespace computer
