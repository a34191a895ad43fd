// SPDX-License-Identifier: MIT
// Interrupt vectors (INT 21h 25h/35h), the program's heap, command line and environment.
#include "platform/dos/dos.h"
#include "platform/dos/private/kernel_state.h"
#include "platform/pc/cost_model.h"

namespace dos {
namespace {

// The heap manager hands out memory in 8-byte granules.
constexpr uint32_t kHeapGranuleBytes = 8;

}  // namespace

pc::InterruptHandler GetIntVec(uint8_t number) {
  return EnterDos(pc::cost::kDosCallNs).machine.Vector(number);
}

void SetIntVec(uint8_t number, pc::InterruptHandler handler) {
  EnterDos(pc::cost::kDosCallNs).machine.SetVector(number, handler);
}

void* GetMem(uint32_t bytes) {
  Kernel::State& state = EnterDos(pc::cost::kDosCallNs);
  uint64_t granted =
      (uint64_t(bytes) + kHeapGranuleBytes - 1) / kHeapGranuleBytes * kHeapGranuleBytes;
  if (granted == 0) granted = kHeapGranuleBytes;
  if (granted > state.free_memory_bytes) return nullptr;
  state.memory.push_back(std::make_unique<uint8_t[]>(size_t(granted)));
  state.free_memory_bytes -= uint32_t(granted);
  return state.memory.back().get();
}

int ParamCount() { return int(EnterDos(pc::cost::kMemoryAccessNs).options.args.size()); }

std::string ParamStr(int index) {
  const std::vector<std::string>& args = EnterDos(pc::cost::kMemoryAccessNs).options.args;
  if (index < 1 || size_t(index) > args.size()) return "";
  return args[size_t(index) - 1];
}

std::string GetEnv(std::string_view name) {
  Kernel::State& state = EnterDos(pc::cost::kDosCallNs);
  if (!state.options.environment) return "";
  const char* value = state.options.environment(std::string(name).c_str());
  return value ? value : "";
}

}  // namespace dos
