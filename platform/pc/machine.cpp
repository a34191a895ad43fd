// SPDX-License-Identifier: MIT
#include "platform/pc/machine.h"

#include <algorithm>

#include "platform/pc/cost_model.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/parallel_port.h"
#include "platform/pc/pic.h"
#include "platform/pc/pit.h"
#include "platform/pc/text_video.h"

namespace pc {
namespace {

void IgnoreInterrupt() {}  // IRET

}  // namespace

Machine::Machine(const MachineOptions& options)
    : start_local_seconds_(options.start_local_seconds), memory_(kMemoryBytes, 0) {
  vectors_.fill(&IgnoreInterrupt);
  pic_ = std::make_unique<Pic>(ports_, [this](bool asserted) { intr_ = asserted; });
  pit_ = std::make_unique<Pit>(*this);
  lpt1_ = std::make_unique<ParallelPort>(*this);
  keyboard_ = std::make_unique<KeyboardController>(*this);
  video_ = std::make_unique<TextVideo>(*this);
}

Machine::~Machine() {
  // Devices cancel their events on the way out; the queue must outlive them.
  video_.reset();
  keyboard_.reset();
  lpt1_.reset();
  pit_.reset();
  pic_.reset();
}

EventQueue::EventId Machine::Schedule(int64_t due_ns, EventQueue::Action action) {
  return events_.Schedule(due_ns, std::move(action));
}

void Machine::RunDueEvents() { events_.RunDue(now_ns_); }

// A call is many instructions with interrupts open: a request that is pending, or that an event
// raises on the way, is taken before the clock moves on to the next event. The call ends when
// its time is used up, by itself or by the handlers that ran inside it, so a handler slower than
// its device still lets the program move on, one call at a time.
void Machine::AdvanceThroughEvents(int64_t until_ns) {
  while (true) {
    if (interrupt_flag_ && intr_) {
      DeliverInterrupts();
      if (now_ns_ >= until_ns) return;
      continue;  // what the handler let become due is taken before the clock moves on
    }
    if (now_ns_ >= until_ns) return;
    int64_t next = events_.NextDueNs();
    if (next > until_ns) break;
    if (next > now_ns_) now_ns_ = next;
    RunDueEvents();
  }
  now_ns_ = until_ns;
}

// Cycles of `cycle_ns`, up to `count`, that end before the next event is due and that no
// interrupt can come between: Advance would let each of them pass without a look at the
// schedule, and the reads themselves change neither the schedule nor the interrupt line.
size_t Machine::QuietCycles(int64_t cycle_ns, size_t count) const {
  if (interrupt_flag_ && intr_) return 0;
  int64_t room_ns = events_.NextDueNs() - now_ns_ - 1;
  if (room_ns < cycle_ns) return 0;
  return size_t(std::min<int64_t>(int64_t(count), room_ns / cycle_ns));
}

void Machine::InputRun(uint16_t port, uint8_t* bytes, size_t count, int64_t cycle_ns) {
  size_t done = 0;
  bool runs_taken = true;
  while (done < count) {
    size_t quiet = runs_taken ? QuietCycles(cycle_ns, count - done) : 0;
    if (quiet > 0) {
      runs_taken = ports_.ReadRun(port, bytes + done, quiet);
      if (runs_taken) {
        now_ns_ += int64_t(quiet) * cycle_ns;
        done += quiet;
        continue;
      }
    }
    Advance(cycle_ns);
    bytes[done++] = ports_.Read(port);
  }
}

// One interrupt at a time: after an IRET the CPU runs at least one instruction of the
// interrupted program before it takes the next request.
void Machine::DeliverInterrupts() {
  if (interrupt_flag_ && intr_) RunHandler(pic_->Acknowledge());
}

void Machine::RunHandler(uint8_t vector) {
  bool saved_flag = interrupt_flag_;
  interrupt_flag_ = false;
  now_ns_ += cost::kInterruptEntryNs;
  if (now_ns_ >= events_.NextDueNs()) RunDueEvents();
  vectors_[vector]();
  interrupt_flag_ = saved_flag;
}

void Machine::RunUntil(int64_t until_ns) {
  while (true) {
    if (interrupt_flag_ && intr_) DeliverInterrupts();
    int64_t next = std::min(events_.NextDueNs(), until_ns);
    if (next > now_ns_) now_ns_ = next;
    RunDueEvents();
    if (interrupt_flag_ && intr_) DeliverInterrupts();
    if (now_ns_ >= until_ns && !(interrupt_flag_ && intr_)) return;
  }
}

void Machine::Halt() {
  if (!(interrupt_flag_ && intr_)) {
    int64_t next = events_.NextDueNs();
    if (next == EventQueue::kNever) return;
    if (next > now_ns_) now_ns_ = next;
    RunDueEvents();
  }
  if (interrupt_flag_ && intr_) DeliverInterrupts();
}

void Machine::SetInterruptFlag(bool enabled) { interrupt_flag_ = enabled; }

void Machine::SetVector(uint8_t number, InterruptHandler handler) {
  vectors_[number] = handler ? handler : &IgnoreInterrupt;
}

void Machine::SoftwareInterrupt(uint8_t number) {
  Advance(cost::kInterruptEntryNs);
  RunHandler(number);
}

void Machine::CallAsInterrupt(InterruptHandler handler) {
  bool saved_flag = interrupt_flag_;
  now_ns_ += cost::kInterruptEntryNs;
  (handler ? handler : &IgnoreInterrupt)();
  interrupt_flag_ = saved_flag;
}

uint16_t Machine::ReadWord(uint32_t linear) const {
  return uint16_t(ReadByte(linear) | (ReadByte(linear + 1) << 8));
}

void Machine::WriteWord(uint32_t linear, uint16_t value) {
  WriteByte(linear, uint8_t(value & 0xFF));
  WriteByte(linear + 1, uint8_t(value >> 8));
}

}  // namespace pc
