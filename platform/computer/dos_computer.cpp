// SPDX-License-Identifier: MIT
#include "platform/computer/dos_computer.h"

#include <cmath>

#include "platform/bios/bios.h"
#include "platform/computer/alarms.h"
#include "platform/computer/recorder_events.h"
#include "platform/computer/screen_dump.h"
#include "platform/computer/seal_settings.h"
#include "platform/computer/sealer.h"
#include "platform/computer/speaker_log.h"
#include "platform/dos/dos.h"
#include "platform/dos/kernel.h"
#include "platform/linebox/line_box.h"
#include "platform/pc/machine.h"
#include "platform/pc/pit.h"
#include "platform/pc/text_video.h"
#include "platform/terminal/host_io.h"

namespace computer {
namespace {

// Unwinds the program when the power goes: nothing of it runs any more.
struct PowerCut {};

int64_t SecondsToNs(double seconds) { return std::llround(seconds * 1e9); }

pc::MachineOptions OptionsFor(const Settings& settings) {
  pc::MachineOptions options;
  options.start_local_seconds = settings.clock_start_local_seconds;
  return options;
}

}  // namespace

struct DosComputer::Parts {
  explicit Parts(const Settings& s) : settings(s), machine(OptionsFor(s)) {}

  Settings settings;
  pc::Machine machine;
  std::unique_ptr<linebox::LineBox> box;
  std::unique_ptr<dos::Kernel> kernel;
  std::unique_ptr<SpeakerLog> speaker_log;
  EventBus events;
  RecorderEvents recorder_events{machine, events};
  Alarms alarms{machine, events, settings.alarms, [this](char letter) {
                  return kernel ? kernel->DiskFreeBytes(letter) : std::nullopt;
                }};
  std::unique_ptr<Sealer> sealer;  // none where no seal folder can be named
  std::function<int()> shut_down_signal;
  std::string standard_output;
  std::string standard_error;
  bool pass_output_to_host = false;
};

DosComputer::DosComputer(const Settings& settings, HostStreams streams)
    : parts_(std::make_unique<Parts>(settings)) {
  Parts& p = *parts_;
  p.pass_output_to_host = streams == HostStreams::kCaptureAndPass;
  bios::PowerOn(p.machine);
  if (settings.line_box.kind != linebox::BoxProgram::Kind::kOff) {
    p.box = std::make_unique<linebox::LineBox>(p.machine, settings.line_box);
    p.box->Start();
  }
  ScheduleKeyScript(p.machine, settings.keys);
  std::string seal_folder, seal_fault;
  if (settings.environment && LoadSealFolder(settings.environment, seal_folder, seal_fault) &&
      !seal_folder.empty()) {
    p.sealer = std::make_unique<Sealer>(p.machine, p.events, settings.drives, seal_folder);
  }
  p.recorder_events.SetSealFolder(p.sealer ? seal_folder : "");
  ScheduleScreenDumps(p.machine, settings.screen_dumps);
  if (!settings.speaker_log.empty()) {
    p.speaker_log = std::make_unique<SpeakerLog>(p.machine, settings.speaker_log);
  }
}

DosComputer::~DosComputer() = default;

pc::Machine& DosComputer::Machine() { return parts_->machine; }
dos::Kernel& DosComputer::Kernel() { return *parts_->kernel; }
linebox::LineBox* DosComputer::Box() { return parts_->box.get(); }
EventBus& DosComputer::Events() { return parts_->events; }
void DosComputer::OnMainLoopPass(std::function<void()> listener) {
  parts_->recorder_events.OnMainLoopPass(std::move(listener));
}
void DosComputer::SetShutDownSignalSource(std::function<int()> source) {
  parts_->shut_down_signal = std::move(source);
}
const std::string& DosComputer::StandardOutput() const { return parts_->standard_output; }
const std::string& DosComputer::StandardError() const { return parts_->standard_error; }

void DosComputer::At(double seconds, std::function<void()> action) {
  parts_->machine.Schedule(SecondsToNs(seconds),
                           [action = std::move(action)](int64_t) { action(); });
}

void DosComputer::PowerOffAt(double seconds) {
  parts_->machine.Schedule(SecondsToNs(seconds), [](int64_t) { throw PowerCut{}; });
}

int DosComputer::Run(DosProgram program, const std::vector<std::string>& args) {
  Parts& p = *parts_;
  dos::KernelOptions options;
  options.drives = p.settings.drives;
  options.disk_free_bytes = p.settings.disk_free_bytes;
  options.environment = p.settings.environment;
  options.args = args;
  options.standard_output = [&p](std::string_view text) {
    p.standard_output.append(text);
    if (p.pass_output_to_host) terminal::HostWrite(1, text);
  };
  options.standard_error = [&p](std::string_view text) {
    p.standard_error.append(text);
    if (p.pass_output_to_host) terminal::HostWrite(2, text);
  };
  RecorderEvents& seen = p.recorder_events;
  options.file_observer = [&seen](const dos::FileNotice& notice) { seen.OnFile(notice); };
  options.search_observer = [&seen](std::string_view pattern) { seen.OnSearch(pattern); };
  options.run_error_observer = [&seen](const dos::RunErrorNotice& notice) {
    seen.OnRunError(notice);
  };
  p.kernel = std::make_unique<dos::Kernel>(p.machine, std::move(options));
  if (linebox::LineBox* box = p.box.get()) {
    seen.SetBoxFaultSource([box] { return box->FaultReason(); });
    seen.SetBacklogSource([box] {
      linebox::LineBox::LeftOut left_out = box->LeftOutBacklogs();
      return std::pair<uint64_t, double>{left_out.backlogs, left_out.seconds};
    });
  }
  seen.Start(p.settings);

  int status = 0;
  {
    pc::MachineScope machine_scope(p.machine);
    dos::KernelScope kernel_scope(*p.kernel);
    try {
      program();
      dos::Exit(0);  // the end of the program runs the exit procedure like any other exit
    } catch (const dos::ProcessEnded& ended) {
      status = ended.code;
    } catch (const PowerCut&) {
      status = kPoweredOff;
    }
  }
  if (p.sealer) p.sealer->Finish();
  seen.End(status, p.shut_down_signal ? p.shut_down_signal() : 0);
  p.alarms.Finish();
  WriteFinalScreenDumps(p.machine, p.settings.screen_dumps);
  return status;
}

}  // namespace computer
