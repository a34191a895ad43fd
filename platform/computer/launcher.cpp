// SPDX-License-Identifier: MIT
#include "platform/computer/launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/computer/event_log.h"
#include "platform/computer/seal_settings.h"
#include "platform/computer/shut_down_signal.h"
#include "platform/computer/watchdog.h"
#include "platform/host/program_name.h"
#include "platform/terminal/host_io.h"

namespace computer {
namespace {

constexpr int kBadSetting = 2;

bool AnnouncesTrueColour(const char* colorterm) {
  return colorterm && (std::strstr(colorterm, "truecolor") || std::strstr(colorterm, "24bit"));
}

// The event log's lines would scribble over the full screen where standard error is its terminal.
bool StandardErrorIsTheScreen() {
  struct stat out = {};
  struct stat err = {};
  if (!::isatty(STDERR_FILENO) || ::fstat(STDOUT_FILENO, &out) != 0 ||
      ::fstat(STDERR_FILENO, &err) != 0) {
    return false;
  }
  return out.st_rdev == err.st_rdev;
}

}  // namespace

terminal::FrontEndOptions FrontEndOptionsForHost(const Settings& settings) {
  terminal::FrontEndOptions options;
  options.speed = settings.speed;
  options.screen = settings.screen;
  options.follow_host_clock = settings.clock_follows_host;
  bool live = settings.screen != ScreenMode::kNone;
  options.input_fd = live && ::isatty(0) ? 0 : -1;
  options.output_fd = 1;
  options.take_over_terminal = live;
  options.catch_signals = true;
  const char* colorterm =
      settings.environment ? settings.environment("COLORTERM") : std::getenv("COLORTERM");
  options.colours =
      AnnouncesTrueColour(colorterm) ? terminal::ColourDepth::kTrue : terminal::ColourDepth::k256;
  return options;
}

int RunDosProgramFromHost(int argc, char** argv, DosProgram program, EventLogStream event_stream,
                          DriveNeeds drive_needs) {
  std::string error;
  const std::vector<std::string> names = EnvironmentNames(environ);
  auto settings = LoadSettings([](const char* name) { return std::getenv(name); },
                               {.stdout_is_tty = ::isatty(STDOUT_FILENO) == 1,
                                .names = &names,
                                .device_may_come_later = true},
                               error);
  if (!settings) {
    terminal::HostWrite(STDERR_FILENO, host::ProgramName(argv[0], "program") + ": " + error + "\n");
    return kBadSetting;
  }
  // A seal folder that cannot be one stops the start; with none to be named (no setting and
  // no home, a bare environment) nothing is sealed.
  std::string seal_folder;
  if (!LoadSealFolder([](const char* name) { return std::getenv(name); }, seal_folder, error)) {
    terminal::HostWrite(STDERR_FILENO, host::ProgramName(argv[0], "program") + ": " + error + "\n");
    return kBadSetting;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  if (drive_needs) {
    if (std::string fault = CheckDrives(settings->drives, drive_needs(args)); !fault.empty()) {
      terminal::HostWrite(STDERR_FILENO,
                          host::ProgramName(argv[0], "program") + ": " + fault + "\n");
      return kBadSetting;
    }
  }
  // While the full screen is up, the program's own standard output and error would scribble
  // over it: they are kept and shown once the terminal is back.
  bool full_screen = settings->screen == ScreenMode::kTty;
  DosComputer dos_computer(*settings,
                           full_screen ? HostStreams::kCapture : HostStreams::kCaptureAndPass);
  EventLog events({event_stream == EventLogStream::kStandardError ? STDERR_FILENO : -1,
                   full_screen && StandardErrorIsTheScreen(), settings->event_log});
  events.Listen(dos_computer.Events());
  Watchdog watchdog(dos_computer);
  terminal::FrontEnd front_end(dos_computer.Machine(), FrontEndOptionsForHost(*settings));
  front_end.Start();
  int status = 0;
  {
    ShutDownSignalWatch signal_watch;
    dos_computer.SetShutDownSignalSource(&ShutDownSignalWatch::Received);
    status = dos_computer.Run(program, args);
  }
  front_end.Stop();
  if (full_screen) {
    terminal::HostWrite(STDOUT_FILENO, dos_computer.StandardOutput());
    terminal::HostWrite(STDERR_FILENO, dos_computer.StandardError());
  }
  events.ReleaseStream();
  return status;
}

}  // namespace computer
