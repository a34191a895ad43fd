// SPDX-License-Identifier: MIT
#include "platform/terminal/launcher.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/front_end.h"
#include "platform/terminal/private/host_io.h"
#include "platform/terminal/settings.h"

namespace terminal {
namespace {

constexpr int kBadSetting = 2;

std::string ProgramName(const char* argv0) {
  std::string name = argv0 ? argv0 : "program";
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

int RunDosProgramFromHost(int argc, char** argv, DosProgram program) {
  std::string error;
  auto settings = LoadSettings([](const char* name) { return std::getenv(name); },
                               ::isatty(STDOUT_FILENO) == 1, error);
  if (!settings) {
    HostWrite(STDERR_FILENO, ProgramName(argv[0]) + ": " + error + "\n");
    return kBadSetting;
  }
  // While the full screen is up, the program's own standard output and error would scribble
  // over it: they are kept and shown once the terminal is back.
  bool full_screen = settings->screen == ScreenMode::kTty;
  DosComputer computer(*settings,
                       full_screen ? HostStreams::kCapture : HostStreams::kCaptureAndPass);
  FrontEnd front_end(computer.Machine(), FrontEndOptions::ForHost(*settings));
  front_end.Start();
  int status = computer.Run(program, std::vector<std::string>(argv + 1, argv + argc));
  front_end.Stop();
  if (full_screen) {
    HostWrite(STDOUT_FILENO, computer.StandardOutput());
    HostWrite(STDERR_FILENO, computer.StandardError());
  }
  return status;
}

}  // namespace terminal
