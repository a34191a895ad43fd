// SPDX-License-Identifier: MIT
// The PC's date and time as a set time leaves them.
#include "platform/bios/bios.h"
#include "platform/pc/pit.h"

namespace bios {
namespace {

constexpr int64_t kSecondNs = 1'000'000'000;
constexpr int64_t kDaySeconds = 86400;

// The time of day in BIOS ticks, the part of the second the clock is into counted as well.
uint32_t TicksSinceMidnight(int64_t local_seconds, int64_t into_second_ns) {
  int64_t of_day_ns = (((local_seconds % kDaySeconds) + kDaySeconds) % kDaySeconds) * kSecondNs;
  of_day_ns += into_second_ns;
  __int128 ticks = __int128(of_day_ns) * pc::Pit::kInputHz / pc::Pit::kBiosDivisor / kSecondNs;
  return uint32_t(ticks);
}

}  // namespace

void SetDateTime(pc::Machine& machine, int64_t local_seconds) {
  int64_t now_ns = machine.NowNs();
  machine.SetStartLocalSeconds(local_seconds - now_ns / kSecondNs);
  uint32_t ticks = TicksSinceMidnight(local_seconds, now_ns % kSecondNs);
  uint32_t address = pc::Machine::Linear(kDataSegment, kTickCount);
  machine.WriteWord(address, uint16_t(ticks & 0xFFFF));
  machine.WriteWord(address + 2, uint16_t(ticks >> 16));
  machine.WriteByte(pc::Machine::Linear(kDataSegment, kMidnightFlag), 0);
}

}  // namespace bios
