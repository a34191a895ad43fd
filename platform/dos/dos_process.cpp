// SPDX-License-Identifier: MIT
// The end of a process: exit procedures, the run-time error report, INT 21h 4Ch.
#include <string>

#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/dos/private/kernel_state.h"
#include "platform/pc/cost_model.h"

namespace dos {
namespace {

// An exit procedure may install another before it returns (the chain of the period: each one
// puts back the one it found); each runs once.
void RunExitProcedures(Kernel::State& state) {
  while (ExitProc procedure = state.exit_proc) {
    state.exit_proc = nullptr;
    procedure();
  }
}

}  // namespace

void SetExitProc(ExitProc procedure) { EnterDos(pc::cost::kMemoryAccessNs).exit_proc = procedure; }

void Exit(uint8_t code) {
  Kernel::State& state = EnterDos(pc::cost::kDosCallNs);
  RunExitProcedures(state);
  Kernel::Current().EndProcess();
  throw ProcessEnded{code};
}

void RunError(int code) {
  // The failed host call is the one of the service that returned this error, if any did; read
  // before the interrupts of this call can run another service.
  HostFault fault = Kernel::Current().Internals().fault;
  if (fault.dos_error != code) fault = HostFault{};
  Kernel::State& state = EnterDos(pc::cost::kDosCallNs);
  RunExitProcedures(state);
  std::string line = "Runtime error " + std::to_string(code) + ".";
  // The report goes out whatever the screen's mirror says; there is nobody left to tell.
  for (char ch : line + "\r\n") bios::Teletype(uint8_t(ch));
  if (state.options.standard_error) state.options.standard_error(line + "\n");
  if (state.options.run_error_observer) {
    state.options.run_error_observer({code, fault.host_path, fault.host_errno});
  }
  Kernel::Current().EndProcess();
  throw ProcessEnded{code};
}

}  // namespace dos
