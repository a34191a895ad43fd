// SPDX-License-Identifier: MIT
#include "platform/terminal/front_end.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/bios/bios.h"
#include "platform/host/code_pages.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/machine.h"
#include "platform/pc/pit.h"
#include "platform/pc/text_video.h"
#include "platform/terminal/host_io.h"

namespace terminal {
namespace {

// The cursor type word of the BIOS data area: start line in the high byte, where bit 5 turns the
// cursor off.
constexpr uint16_t kCursorStartLine = 0x61;
constexpr uint8_t kCursorOff = 0x20;

constexpr size_t kReadBytes = 256;
// Mirrored text is written out at the latest when this much has gathered.
constexpr size_t kMirrorFlushBytes = 16 * 1024;

// Text as it reaches a stream rather than the screen: CR is dropped, since LF ends the line on
// the host; the other controls the teletype acts on pass as they are.
std::string MirroredText(uint8_t ch) {
  switch (ch) {
    case '\r':
      return {};
    case '\n':
    case '\a':
    case '\b':
    case '\t':
      return std::string(1, char(ch));
    default:
      return host::Cp866ToUtf8(std::string(1, char(ch)), /*screen_glyphs=*/true);
  }
}

}  // namespace

FrontEnd::FrontEnd(pc::Machine& machine, const FrontEndOptions& options)
    : machine_(machine),
      options_(options),
      clock_(options.host_clock ? options.host_clock : &system_clock_) {
  if (options_.screen == ScreenMode::kText) {
    for (int byte = 0; byte < 256; ++byte) text_glyphs_[byte] = MirroredText(uint8_t(byte));
  }
}

FrontEnd::~FrontEnd() { Stop(); }

void FrontEnd::Start() {
  if (running_) return;
  running_ = true;
  int64_t wall_ns = clock_->SteadyNs();
  pacing_.Anchor(wall_ns, machine_.NowNs());
  if (FollowsHostClock()) FollowHostClock(wall_ns);
  last_look_wall_ns_ = wall_ns - options_.look_interval_ns;
  last_draw_wall_ns_ = wall_ns - options_.redraw_interval_ns;
  last_flush_wall_ns_ = wall_ns;
  input_open_ = options_.input_fd >= 0;
  next_press_ns_ = 0;
  mirror_failed_ = false;
  int output_fd = options_.output_fd;
  if (options_.screen == ScreenMode::kTty) {
    screen_ = std::make_unique<TtyScreen>(
        [output_fd](std::string_view bytes) { return HostWrite(output_fd, bytes); },
        options_.colours);
  }
  if (options_.take_over_terminal) {
    std::string_view enter, leave;
    if (screen_) {
      enter = TtyScreen::kEnterSequence;
      leave = TtyScreen::kLeaveSequence;
    } else if (input_open_ && ::isatty(output_fd)) {
      enter = "\x1b=";  // application keypad mode, so that keypad keys are told from the top row
      leave = "\x1b>";
    }
    terminal_.TakeOver(options_.input_fd, output_fd, enter, leave);
  }
  if (options_.catch_signals) signals_ = std::make_unique<HostSignals>();
  if (options_.screen == ScreenMode::kText) {
    machine_.Video().teletype_mirror = [this](uint8_t ch) { return Mirror(ch); };
  }
  if (screen_) Redraw();
  ScheduleTurn(kTickNs);
}

void FrontEnd::ScheduleTurn(int64_t delay_ns) {
  tick_due_ns_ = machine_.NowNs() + delay_ns;
  tick_event_ = machine_.Schedule(tick_due_ns_, [this](int64_t) { Tick(); });
}

void FrontEnd::Stop() {
  if (!running_) return;
  running_ = false;
  machine_.Cancel(tick_event_);
  if (options_.screen == ScreenMode::kText) {
    FlushMirror();
    machine_.Video().teletype_mirror = nullptr;
  }
  terminal_.Restore();
  signals_.reset();
  screen_.reset();
}

// In realtime the turn's work comes first and the sleep after it: the screen drawn is the PC's at
// the moment the wall clock shows, and the emulated clock waits for the wall clock to reach the
// next turn before it runs on to it, so it never gets ahead of the wall clock by more than a
// tick. At full speed the front end only looks at the keys now and then.
void FrontEnd::Tick() {
  ++turns_taken_;
  ServeSignals();
  int64_t wall_ns = clock_->SteadyNs();
  if (options_.speed == Speed::kMax && wall_ns - last_look_wall_ns_ >= options_.look_interval_ns) {
    Look(0);
    wall_ns = clock_->SteadyNs();
  }
  if (FollowsHostClock() && wall_ns - last_follow_wall_ns_ >= ClockFollower::kCheckIntervalNs) {
    FollowHostClock(wall_ns);
  }
  FlushEscape(wall_ns);
  if (wall_ns - last_flush_wall_ns_ >= options_.look_interval_ns) {
    FlushMirror();
    last_flush_wall_ns_ = wall_ns;
  }
  if (screen_ && wall_ns - last_draw_wall_ns_ >= options_.redraw_interval_ns) Redraw();
  int64_t turn_ns = NextTurnNs(wall_ns);
  if (options_.speed == Speed::kRealtime) turn_ns = Pace(wall_ns, turn_ns);
  ScheduleTurn(turn_ns);
}

// In realtime a turn is a sleep, so the next one comes when something of the front end's own is
// due: a redraw, mirrored text to write out, the end of an escape wait.
int64_t FrontEnd::NextTurnNs(int64_t wall_ns) const {
  if (options_.speed == Speed::kMax) return kTickNs;
  int64_t turn_ns = kLongestTurnNs;
  if (screen_) {
    turn_ns = std::min(turn_ns, last_draw_wall_ns_ + options_.redraw_interval_ns - wall_ns);
  }
  if (!mirrored_.empty()) {
    turn_ns = std::min(turn_ns, last_flush_wall_ns_ + options_.look_interval_ns - wall_ns);
  }
  if (escape_since_wall_ns_ >= 0) {
    turn_ns = std::min(turn_ns, escape_since_wall_ns_ + kEscapeWaitNs - wall_ns);
  }
  return std::max(turn_ns, kTickNs);
}

// Sleeps until the wall clock reaches the emulated time of the next turn, `turn_ns` on. Keys and
// signals are for the program to see now, not after the sleep: they end it, and the next turn
// comes as soon as the clock has caught up with the wall clock. Returns how far on the next turn
// is.
int64_t FrontEnd::Pace(int64_t wall_ns, int64_t turn_ns) {
  auto lead_ns = [this](int64_t virtual_ns, int64_t wall) {
    return pacing_.LeadNs(virtual_ns, wall);
  };
  const int64_t now_ns = machine_.NowNs();
  if (!FollowsHostClock() && lead_ns(now_ns, wall_ns) < -kMaxLagNs) {
    pacing_.Anchor(wall_ns, now_ns);
  }
  int64_t wait_ns = lead_ns(now_ns + turn_ns, wall_ns);
  if (wait_ns <= 0) {
    if (wall_ns - last_look_wall_ns_ >= options_.look_interval_ns) Look(0);
    return turn_ns;
  }
  while (wait_ns > 0) {
    bool woken = Look(wait_ns);
    ServeSignals();
    if (woken) return std::max(kTickNs, turn_ns - lead_ns(now_ns + turn_ns, clock_->SteadyNs()));
    wait_ns = lead_ns(now_ns + turn_ns, clock_->SteadyNs());
  }
  return turn_ns;
}

// The PC's clock is set the way a program sets it through DOS, so the program sees a set time.
void FrontEnd::FollowHostClock(int64_t wall_ns) {
  last_follow_wall_ns_ = wall_ns;
  const int64_t start = machine_.StartLocalSeconds();
  int64_t set_seconds = pacing_.Follow(wall_ns, clock_->LocalNs(), machine_.NowNs(), start);
  if (set_seconds == 0) return;
  bios::SetDateTime(machine_, start + set_seconds + machine_.NowNs() / ClockFollower::kSecondNs);
}

// Waits up to `timeout_ns` for host keys (or just sleeps when there is no input), and takes the
// keys that came. A signal cuts the wait short. True when keys or a signal ended the wait.
bool FrontEnd::Look(int64_t timeout_ns) {
  if (!input_open_ && timeout_ns <= 0) {
    last_look_wall_ns_ = clock_->SteadyNs();
    return false;
  }
  pollfd input{options_.input_fd, POLLIN, 0};
  int ready = clock_->Wait(input_open_ ? &input : nullptr, std::max<int64_t>(timeout_ns, 0));
  bool interrupted = ready < 0 && errno == EINTR;
  if (ready > 0) {
    if (input.revents & POLLNVAL) {
      input_open_ = false;
    } else if (input.revents & (POLLIN | POLLHUP | POLLERR)) {
      ReadInput();
    }
  }
  last_look_wall_ns_ = clock_->SteadyNs();
  return ready > 0 || interrupted;
}

void FrontEnd::ReadInput() {
  char bytes[kReadBytes];
  ssize_t count = ::read(options_.input_fd, bytes, sizeof bytes);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (count <= 0) {
    input_open_ = false;
    Type(decoder_.Flush());
    return;
  }
  Type(decoder_.Decode(std::string_view(bytes, size_t(count))));
  escape_since_wall_ns_ = decoder_.Pending() ? clock_->SteadyNs() : -1;
}

void FrontEnd::FlushEscape(int64_t wall_ns) {
  if (escape_since_wall_ns_ < 0 || wall_ns - escape_since_wall_ns_ < kEscapeWaitNs) return;
  escape_since_wall_ns_ = -1;
  Type(decoder_.Flush());
}

// Keys from the host are typed at the pace of a key script, so a program that polls the last scan
// code sees every press, however fast they were sent.
void FrontEnd::Type(const std::vector<Keystroke>& keys) {
  for (const Keystroke& key : keys) {
    int64_t press_ns = std::max(machine_.NowNs(), next_press_ns_);
    ScheduleKeystroke(machine_, key, press_ns);
    next_press_ns_ = press_ns + kKeyIntervalNs;
  }
}

void FrontEnd::ServeSignals() {
  if (!signals_) return;
  int requests = signals_->ShutDownRequests();
  if (requests > shut_down_requests_served_) {
    shut_down_requests_served_ = requests;
    for (uint8_t code : ScanCodesForCtrlBreak()) machine_.Keyboard().Send(code);
  }
  int resizes = signals_->Resizes();
  if (resizes != resizes_served_) {
    resizes_served_ = resizes;
    if (screen_) screen_->Invalidate();
  }
}

void FrontEnd::Redraw() {
  uint32_t cursor_address = pc::Machine::Linear(bios::kDataSegment, bios::kCursorPositions);
  int column = machine_.ReadByte(cursor_address);
  int row = machine_.ReadByte(cursor_address + 1);
  if (machine_.ReadByte(pc::Machine::Linear(bios::kDataSegment, kCursorStartLine)) & kCursorOff) {
    row = column = -1;
  }
  const pc::Pit& timer = machine_.Timer();
  int speaker_hz = timer.SpeakerOn() ? int(std::lround(timer.SpeakerHz())) : 0;
  screen_->Draw(machine_.Video().Cells(), row, column, speaker_hz);
  last_draw_wall_ns_ = clock_->SteadyNs();
}

// Text that starts to gather brings the next turn forward, so that it is written out within the
// look interval however long the front end meant to sleep.
bool FrontEnd::Mirror(uint8_t ch) {
  int64_t flush_due_ns = machine_.NowNs() + std::max(options_.look_interval_ns, kTickNs);
  if (mirrored_.empty() && running_ && tick_due_ns_ > flush_due_ns) {
    machine_.Cancel(tick_event_);
    ScheduleTurn(flush_due_ns - machine_.NowNs());
  }
  mirrored_ += text_glyphs_[ch];
  if (mirrored_.size() >= kMirrorFlushBytes) FlushMirror();
  return !mirror_failed_;
}

bool FrontEnd::FlushMirror() {
  if (!mirrored_.empty() && !mirror_failed_ && !HostWrite(options_.output_fd, mirrored_)) {
    mirror_failed_ = true;
  }
  mirrored_.clear();
  return !mirror_failed_;
}

}  // namespace terminal
