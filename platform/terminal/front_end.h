// SPDX-License-Identifier: MIT
// The live front end of an emulated PC: it lives on the machine's schedule as an event and there
// paces the emulated clock to the wall clock (PC_SPEED=realtime: by sleeping in poll(), never by
// spinning; its next turn comes when something of its own is due, so an idle PC costs the host
// a few wake-ups a second, not one every few milliseconds), takes the host's keys to the PC
// keyboard, redraws the screen in the terminal (PC_SCREEN=tty) or mirrors the BIOS teletype to
// standard output (PC_SCREEN=text), and turns the host's shut-down signals into Ctrl-Break, which
// is how a DOS program is asked to end in order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/event_queue.h"
#include "platform/terminal/clock_follower.h"
#include "platform/terminal/host_clock.h"
#include "platform/terminal/host_terminal.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/tty_screen.h"

namespace pc {
class Machine;
}

namespace terminal {

// PC_SPEED: the emulated clock paced to the wall clock, or run as fast as the host allows.
enum class Speed { kRealtime, kMax };
// PC_SCREEN: the full screen in the terminal, the teletype mirrored as text, or nothing shown.
enum class ScreenMode { kTty, kText, kNone };

struct FrontEndOptions {
  Speed speed = Speed::kRealtime;
  ScreenMode screen = ScreenMode::kNone;
  int input_fd = -1;  // where host keys come from; -1 for none
  int output_fd = 1;
  // Raw input, and in tty mode the alternate screen, on the host terminal; put back by Stop.
  bool take_over_terminal = false;
  bool catch_signals = false;
  ColourDepth colours = ColourDepth::k256;
  // Wall time between looks at the input (and flushes of mirrored text) when not sleeping.
  int64_t look_interval_ns = 10'000'000;
  // Wall time between redraws of the screen: about 30 frames a second.
  int64_t redraw_interval_ns = 33'000'000;
  // In realtime, the PC's date and time keep to the host's local time (see ClockFollower);
  // otherwise the PC's clock is its own, as a fixed start for tests wants it.
  bool follow_host_clock = false;
  // The host's clocks and waits; nullptr for the host's own. Must outlive the front end.
  HostClock* host_clock = nullptr;
};

class FrontEnd {
 public:
  // At PC_SPEED=max the front end gets its turn every this much emulated time; in realtime it is
  // the shortest time between two turns.
  static constexpr int64_t kTickNs = 5'000'000;
  // In realtime, the longest time between two turns when nothing of the front end's is due: the
  // emulated clock runs ahead of the wall clock by at most this much before the front end sleeps.
  // Host keys and signals cut a sleep short.
  static constexpr int64_t kLongestTurnNs = 100'000'000;
  // An emulation that falls further behind the wall clock than this (a stopped process, a slow
  // host) starts pacing afresh from where it is instead of racing to catch up, unless it follows
  // the host's clock, which has rules of its own for that.
  static constexpr int64_t kMaxLagNs = 250'000'000;
  // How long a lone ESC waits for the rest of an escape sequence before it counts as Esc.
  static constexpr int64_t kEscapeWaitNs = 30'000'000;

  // The front end must go before the machine does.
  FrontEnd(pc::Machine& machine, const FrontEndOptions& options);
  ~FrontEnd();
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  void Start();
  // Puts back everything Start changed: the terminal, the signal handlers, the teletype mirror;
  // flushes mirrored text. Safe to call twice.
  void Stop();

  // How many turns the front end has had on the machine's schedule; in realtime each is a
  // wake-up of the host thread.
  int64_t TurnsTaken() const { return turns_taken_; }

 private:
  void Tick();
  int64_t NextTurnNs(int64_t wall_ns) const;
  void ScheduleTurn(int64_t delay_ns);
  int64_t Pace(int64_t wall_ns, int64_t turn_ns);
  bool FollowsHostClock() const {
    return options_.follow_host_clock && options_.speed == Speed::kRealtime;
  }
  void FollowHostClock(int64_t wall_ns);
  bool Look(int64_t timeout_ns);
  void ReadInput();
  void FlushEscape(int64_t wall_ns);
  void Type(const std::vector<Keystroke>& keys);
  void ServeSignals();
  void Redraw();
  bool Mirror(uint8_t ch);
  bool FlushMirror();

  pc::Machine& machine_;
  FrontEndOptions options_;
  bool running_ = false;
  int64_t turns_taken_ = 0;
  pc::EventQueue::EventId tick_event_ = 0;
  int64_t tick_due_ns_ = 0;

  SystemHostClock system_clock_;
  HostClock* clock_;
  ClockFollower pacing_;
  int64_t last_follow_wall_ns_ = 0;
  int64_t last_look_wall_ns_ = 0;
  int64_t last_draw_wall_ns_ = 0;
  int64_t last_flush_wall_ns_ = 0;

  bool input_open_ = false;
  KeyDecoder decoder_;
  int64_t escape_since_wall_ns_ = -1;
  int64_t next_press_ns_ = 0;

  HostTerminal terminal_;
  std::unique_ptr<HostSignals> signals_;
  int shut_down_requests_served_ = 0;
  int resizes_served_ = 0;

  std::unique_ptr<TtyScreen> screen_;
  std::array<std::string, 256> text_glyphs_;
  std::string mirrored_;
  bool mirror_failed_ = false;
};

}  // namespace terminal
