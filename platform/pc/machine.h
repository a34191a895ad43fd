// SPDX-License-Identifier: MIT
// The emulated PC: virtual clock and schedule, the CPU's interrupt flag and vector table, real-mode
// memory (the BIOS data area and text video memory are what programs touch), the I/O bus and the
// devices on it. One thread: interrupts are delivered at interrupt points, which every platform
// call passes through after its cost has been added to the clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pc/event_queue.h"
#include "platform/pc/port_bus.h"

namespace pc {

using InterruptHandler = void (*)();

class Pic;
class Pit;
class ParallelPort;
class KeyboardController;
class TextVideo;

struct MachineOptions {
  // The emulated clock at power-on, as local civil time counted in seconds from 1970-01-01 00:00.
  int64_t start_local_seconds = 946684800;  // 2000-01-01 00:00:00
};

class Machine {
 public:
  explicit Machine(const MachineOptions& options = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Virtual time.
  int64_t NowNs() const { return now_ns_; }
  int64_t StartLocalSeconds() const { return start_local_seconds_; }
  // A set date and time moves the local civil time the clock's nanoseconds count from; the
  // nanoseconds themselves (the timer, every interval measured) run on untouched.
  void SetStartLocalSeconds(int64_t local_seconds) { start_local_seconds_ = local_seconds; }
  EventQueue::EventId Schedule(int64_t due_ns, EventQueue::Action action);
  void Cancel(EventQueue::EventId id) { events_.Cancel(id); }

  // The interrupt point. A request that is pending is taken at once, at the call's first
  // instruction; then the clock moves on by `cost_ns`, and a request that an event raises on the
  // way is taken as it comes (inside a long call, a disk write, the CPU takes it between the
  // call's instructions, not after it, where a newer frame of the line box would have replaced
  // the one that raised it).
  void Advance(int64_t cost_ns) {
    int64_t until_ns = now_ns_ + cost_ns;
    if (until_ns < events_.NextDueNs() && !(interrupt_flag_ && intr_)) {
      now_ns_ = until_ns;
      return;
    }
    AdvanceThroughEvents(until_ns);
  }
  // REP INSB: `count` reads of `port`, each `cycle_ns` long and each an interrupt point as a
  // single read is. Reads that all end before the next event, with no request waiting to be
  // taken, are handed over by the device in one call; where an event or an interrupt falls
  // between them they are taken one by one, so the bytes and the clock come out the same.
  void InputRun(uint16_t port, uint8_t* bytes, size_t count, int64_t cycle_ns);
  // Lets the machine run, with interrupt points, until the clock reads `until_ns`; for tests and
  // for a program that halts.
  void RunUntil(int64_t until_ns);
  // HLT: the clock jumps to the next event; returns at once if an interrupt is already pending.
  void Halt();

  // CPU.
  bool InterruptFlag() const { return interrupt_flag_; }
  void SetInterruptFlag(bool enabled);
  InterruptHandler Vector(uint8_t number) const { return vectors_[number]; }
  void SetVector(uint8_t number, InterruptHandler handler);
  // INT n: the handler runs with the interrupt flag clear; IRET restores the caller's flag.
  void SoftwareInterrupt(uint8_t number);
  // PUSHF; CALL FAR: a saved vector called as if by an interrupt.
  void CallAsInterrupt(InterruptHandler handler);

  // Real-mode memory, linear addresses below 1 MiB.
  static constexpr uint32_t kMemoryBytes = 0x100000;
  static uint32_t Linear(uint16_t segment, uint16_t offset) {
    return (uint32_t{segment} << 4) + offset;
  }
  uint8_t ReadByte(uint32_t linear) const { return memory_[linear & (kMemoryBytes - 1)]; }
  void WriteByte(uint32_t linear, uint8_t value) { memory_[linear & (kMemoryBytes - 1)] = value; }
  uint16_t ReadWord(uint32_t linear) const;
  void WriteWord(uint32_t linear, uint16_t value);
  uint8_t* MemoryAt(uint32_t linear) { return &memory_[linear]; }

  PortBus& Ports() { return ports_; }
  Pic& Pics() { return *pic_; }
  Pit& Timer() { return *pit_; }
  ParallelPort& Lpt1() { return *lpt1_; }
  KeyboardController& Keyboard() { return *keyboard_; }
  TextVideo& Video() { return *video_; }

  // The machine that the program's free functions (pc::In8, dos::FindFirst ...) act on.
  static Machine& Current() { return *current_; }
  static Machine* CurrentOrNull() { return current_; }

 private:
  friend class MachineScope;
  void RunDueEvents();
  void AdvanceThroughEvents(int64_t until_ns);
  size_t QuietCycles(int64_t cycle_ns, size_t count) const;
  void DeliverInterrupts();
  void RunHandler(uint8_t vector);

  int64_t now_ns_ = 0;
  int64_t start_local_seconds_;
  EventQueue events_;
  bool interrupt_flag_ = true;
  bool intr_ = false;
  std::array<InterruptHandler, 256> vectors_{};
  std::vector<uint8_t> memory_;
  PortBus ports_;
  std::unique_ptr<Pic> pic_;
  std::unique_ptr<Pit> pit_;
  std::unique_ptr<ParallelPort> lpt1_;
  std::unique_ptr<KeyboardController> keyboard_;
  std::unique_ptr<TextVideo> video_;

  static inline thread_local Machine* current_ = nullptr;
};

// Makes `machine` the current one for as long as the scope lives.
class MachineScope {
 public:
  explicit MachineScope(Machine& machine) : previous_(Machine::current_) {
    Machine::current_ = &machine;
  }
  ~MachineScope() { Machine::current_ = previous_; }
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Machine* previous_;
};

}  // namespace pc
