// SPDX-License-Identifier: MIT
// A million random bytes from the keyboard while the recorder runs: whatever they are (makes,
// breaks, prefixes, digits, Enter, Esc), only the exit code followed by Enter ends it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>

#include "platform/bios/bios.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "platform/pc/pic.h"
#include "tests/support/recorder_world.h"

namespace recorder_test {
namespace {

constexpr uint8_t kEsc = 0x01;
constexpr uint8_t kEnter = 0x1C;
constexpr uint8_t kCtrl = 0x1D;
constexpr uint8_t kLeftShift = 0x2A;
constexpr uint8_t kRightShift = 0x36;
constexpr uint8_t kScrollLock = 0x46;  // after E0 and with Ctrl held: Break
constexpr uint8_t kExtendedPrefix = 0xE0;
constexpr uint8_t kPausePrefix = 0xE1;  // the BIOS passes over the two bytes after it
constexpr uint8_t kBreakBit = 0x80;
constexpr uint8_t kHarmlessKey = 0x1E;  // A: no digit, no Esc, no Enter, no modifier
constexpr size_t kCodeEntryLimit = 30;

char DigitOf(uint8_t scan_code) {
  if (scan_code >= 0x02 && scan_code <= 0x0A) return char('1' + (scan_code - 0x02));
  return scan_code == 0x0B ? '0' : 0;
}

// The two ways out that a stream of keyboard bytes has: the exit code followed by Enter, and
// Ctrl-Break (the BIOS calls INT 1Bh and the recorder shuts down in order). The model follows the
// code entry and the BIOS's Ctrl and prefix state byte by byte, and puts a harmless key in place
// of a byte that could end the recorder.
class WayOutModel {
 public:
  explicit WayOutModel(std::string exit_code) : exit_code_(std::move(exit_code)) {}

  uint8_t Pass(uint8_t byte) {
    const uint8_t offered = byte;
    if (byte == kEnter && entries_.count(exit_code_) != 0) byte = kHarmlessKey;
    if (WouldBreak(byte)) byte = kHarmlessKey;
    if (byte != offered) ++replaced_;
    FollowBios(byte);
    FollowCodeEntry(byte);
    return byte;
  }

  int Replaced() const { return replaced_; }

 private:
  bool WouldBreak(uint8_t byte) const {
    if (pause_bytes_ > 0 || byte == kExtendedPrefix || byte == kPausePrefix) return false;
    return last_was_e0_ && byte == kScrollLock && ctrl_held_;
  }

  void FollowBios(uint8_t byte) {
    if (pause_bytes_ > 0) {
      --pause_bytes_;
      return;
    }
    if (byte == kExtendedPrefix) {
      last_was_e0_ = true;
      return;
    }
    if (byte == kPausePrefix) {
      pause_bytes_ = 2;
      return;
    }
    bool extended = last_was_e0_;
    last_was_e0_ = false;
    uint8_t make = byte & uint8_t(~kBreakBit);
    if (extended && (make == kLeftShift || make == kRightShift)) return;
    if (make == kCtrl) ctrl_held_ = (byte & kBreakBit) == 0;
  }

  // The main loop may see an Enter with a wrong code and empty the entry, or may not look before
  // the next byte replaces it; it may also empty it just after that next byte has been collected.
  void FollowCodeEntry(uint8_t byte) {
    std::set<std::string> next;
    for (std::string entry : entries_) {
      if (entry.size() >= kCodeEntryLimit) entry.clear();
      if (byte == kEsc) {
        entry.clear();
      } else if (char digit = DigitOf(byte)) {
        entry += digit;
      }
      next.insert(entry);
    }
    if (byte == kEnter || enter_before_) next.insert("");
    enter_before_ = byte == kEnter;
    entries_ = std::move(next);
  }

  std::string exit_code_;
  std::set<std::string> entries_{""};
  bool enter_before_ = false;
  bool last_was_e0_ = false;
  bool ctrl_held_ = false;
  int pause_bytes_ = 0;
  int replaced_ = 0;
};

struct Hooks {
  pc::InterruptHandler timer, keyboard, irq7, ctrl_break;
  uint8_t master_mask, slave_mask;
  bool operator==(const Hooks&) const = default;
  static Hooks Of(pc::Machine& m) {
    return {m.Vector(0x08), m.Vector(0x09),        m.Vector(0x0F),
            m.Vector(0x1B), m.Pics().MasterMask(), m.Pics().SlaveMask()};
  }
};

TEST(RecorderKeyboardSoak, MillionRandomScanCodesEndNothingUntilTheExitCodeAndEnter) {
  constexpr int kBytes = 1'000'000;
  constexpr double kFeedAtSeconds = 1.0;
  // One byte a millisecond at best; the feed is looked at from then on until it has all gone.
  constexpr double kFeedSeconds = kBytes * 1e-3;
  std::mt19937 random(20240611);
  WayOutModel model("5837");
  std::vector<uint8_t> bytes(kBytes);
  for (uint8_t& byte : bytes) {
    byte = model.Pass(uint8_t(random()));
  }
  RecordProperty("replaced", model.Replaced());

  World world;
  world.BoxScript("0.5 1 2000 quiet\n");
  computer::DosComputer& computer = world.Computer();
  pc::Machine& machine = computer.Machine();
  const Hooks before = Hooks::Of(machine);
  computer.At(kFeedAtSeconds, [&] {
    for (uint8_t byte : bytes) machine.Keyboard().Send(byte);
  });
  double fed_at_seconds = 0;
  for (double t = kFeedAtSeconds + kFeedSeconds; t < kFeedAtSeconds + 1.2 * kFeedSeconds;
       t += 2.0) {
    computer.At(t, [&, t] {
      if (fed_at_seconds != 0 || machine.Keyboard().Waiting() != 0) return;
      fed_at_seconds = t;
      world.Keys(std::to_string(t + 1.0) + " <Esc>5837<Enter>");
    });
  }
  computer.PowerOffAt(kFeedAtSeconds + 1.3 * kFeedSeconds);
  int status = world.Run();
  ASSERT_GT(fed_at_seconds, 0) << "the recorder ended or the feed did not drain, status " << status
                               << "\n"
                               << computer.StandardError();
  EXPECT_EQ(status, 0);
  EXPECT_GT(machine.NowNs(), int64_t(fed_at_seconds * 1e9));
  EXPECT_EQ(Hooks::Of(machine), before);
  EXPECT_EQ(computer.StandardError().find("Runtime error"), std::string::npos);
  pc::MachineScope scope(machine);
  EXPECT_EQ(pc::PeekWord(bios::kDataSegment, bios::kKeyboardHead),
            pc::PeekWord(bios::kDataSegment, bios::kKeyboardTail));
  // The quiet call on line 1 lasted through the feed and was closed by the regular shut-down.
  std::vector<RecordingFile> files = world.Recordings(0);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GT(files[0].decoded.samples.size(), size_t(kFeedSeconds * 7860));
}

}  // namespace
}  // namespace recorder_test
