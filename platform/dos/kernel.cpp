// SPDX-License-Identifier: MIT
#include "platform/dos/kernel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/private/kernel_state.h"

namespace dos {

Kernel::State::State(pc::Machine& machine, KernelOptions options)
    : machine(machine),
      options(std::move(options)),
      current_drive(char(this->options.current_drive & ~0x20)),
      free_memory_bytes(this->options.free_memory_bytes) {}

Kernel::Kernel(pc::Machine& machine, KernelOptions options)
    : machine_(machine), state_(std::make_unique<State>(machine, std::move(options))) {}

// A kernel that goes away with files still open is a machine switched off: the host files keep
// what was written, and the time the host gave them at their last write, since DOS writes a
// file's time into its entry only when the entry is made and when the file is closed.
Kernel::~Kernel() {
  for (OpenFile& file : state_->handles) {
    if (file.fd >= 0) close(file.fd);
  }
}

void Kernel::EndProcess() {
  for (int handle = kStandardHandles; handle < kHandleCount; ++handle) {
    OpenFile& file = state_->handles[handle];
    if (file.fd >= 0) CloseOpenFile(*state_, file);
  }
  state_->searches.clear();
  ForgetRememberedSearch(*state_);
}

size_t Kernel::SearchesKept() const { return state_->searches.size(); }

void Kernel::RememberSearches(bool on) {
  state_->remember_searches = on;
  ForgetRememberedSearch(*state_);
}

Kernel::State& EnterDos(int64_t cost_ns) {
  Kernel& kernel = Kernel::Current();
  kernel.Machine().Advance(cost_ns);
  return kernel.Internals();
}

int64_t LocalSecondsNow(const pc::Machine& machine) {
  return machine.StartLocalSeconds() + machine.NowNs() / 1'000'000'000;
}

namespace {

// FAT keeps a file's time in two-second steps, so the directory entry of a file written at an
// odd second says the even second before.
timespec FileTimeNow(Kernel::State& state) {
  int64_t local = LocalSecondsNow(state.machine);
  local -= local & 1;
  return timespec{state.zone.HostTimeFromLocal(host::CivilFromLocalSeconds(local)), 0};
}

}  // namespace

void NoteFault(Kernel::State& state, int dos_error, const std::string& host_path, int host_errno) {
  if (dos_error == kOk) {
    state.fault.dos_error = kOk;
    return;
  }
  state.fault = HostFault{dos_error, host_path, host_errno};
}

void StampFile(Kernel::State& state, int fd) {
  timespec times[2] = {{0, UTIME_OMIT}, FileTimeNow(state)};
  futimens(fd, times);
}

void StampPath(Kernel::State& state, const std::string& host_path) {
  timespec times[2] = {{0, UTIME_OMIT}, FileTimeNow(state)};
  utimensat(AT_FDCWD, host_path.c_str(), times, 0);
}

}  // namespace dos
