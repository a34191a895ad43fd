// SPDX-License-Identifier: MIT
#include "platform/terminal/keystroke.h"

#include "platform/host/ascii.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/machine.h"

namespace terminal {
namespace {

constexpr uint8_t kLeftShift = 0x2A;
constexpr uint8_t kCtrl = 0x1D;
constexpr uint8_t kScrollLockBreak = 0x46;  // the Break key, E0-prefixed while Ctrl is held

// The main keys of the US layout by scan code: the character without and with Shift.
constexpr char kPlain[] =
    "\0\0"
    "1234567890-="
    "\0\0"
    "qwertyuiop[]"
    "\0\0"
    "asdfghjkl;'`"
    "\0\\"
    "zxcvbnm,./";
constexpr char kShifted[] =
    "\0\0"
    "!@#$%^&*()_+"
    "\0\0"
    "QWERTYUIOP{}"
    "\0\0"
    "ASDFGHJKL:\"~"
    "\0|"
    "ZXCVBNM<>?";
constexpr uint8_t kSpace = 0x39;

struct NamedKey {
  std::string_view name;
  uint8_t code;
  bool extended;  // sent behind the E0 prefix
};

// The keypad's digits are the cursor keys of the old keyboard; the grey keys that took over those
// functions send the same codes behind E0.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", 0x1C, false},     {"Esc", 0x01, false},    {"Space", kSpace, false},
    {"Backspace", 0x0E, false}, {"Tab", 0x0F, false},    {"KPEnter", 0x1C, true},
    {"KP0", 0x52, false},       {"KP1", 0x4F, false},    {"KP2", 0x50, false},
    {"KP3", 0x51, false},       {"KP4", 0x4B, false},    {"KP5", 0x4C, false},
    {"KP6", 0x4D, false},       {"KP7", 0x47, false},    {"KP8", 0x48, false},
    {"KP9", 0x49, false},       {"KPPlus", 0x4E, false}, {"KPMinus", 0x4A, false},
    {"KPStar", 0x37, false},    {"KPSlash", 0x35, true}, {"KPDot", 0x53, false},
    {"Up", 0x48, true},         {"Down", 0x50, true},    {"Left", 0x4B, true},
    {"Right", 0x4D, true},      {"Home", 0x47, true},    {"End", 0x4F, true},
    {"PgUp", 0x49, true},       {"PgDn", 0x51, true},    {"Ins", 0x52, true},
    {"Del", 0x53, true},
};

Keystroke Plain(uint8_t code) { return {{code}, {uint8_t(code | pc::kBreakBit)}}; }

Keystroke Shifted(uint8_t code) {
  return {{kLeftShift, code}, {uint8_t(code | pc::kBreakBit), uint8_t(kLeftShift | pc::kBreakBit)}};
}

Keystroke Extended(uint8_t code) {
  return {{pc::kExtendedPrefix, code}, {pc::kExtendedPrefix, uint8_t(code | pc::kBreakBit)}};
}

}  // namespace

std::optional<Keystroke> KeystrokeForCharacter(char ch) {
  if (ch == ' ') return Plain(kSpace);
  if (ch == '\0') return std::nullopt;
  for (size_t code = 0; code + 1 < sizeof kPlain; ++code) {
    if (kPlain[code] == ch) return Plain(uint8_t(code));
    if (kShifted[code] == ch) return Shifted(uint8_t(code));
  }
  return std::nullopt;
}

std::optional<Keystroke> KeystrokeForName(std::string_view name) {
  for (const NamedKey& key : kNamedKeys) {
    if (host::SameIgnoringAsciiCase(key.name, name))
      return key.extended ? Extended(key.code) : Plain(key.code);
  }
  return std::nullopt;
}

std::vector<uint8_t> ScanCodesForCtrlBreak() {
  return {kCtrl,
          pc::kExtendedPrefix,
          kScrollLockBreak,
          pc::kExtendedPrefix,
          uint8_t(kScrollLockBreak | pc::kBreakBit),
          uint8_t(kCtrl | pc::kBreakBit)};
}

void ScheduleKeystroke(pc::Machine& machine, const Keystroke& key, int64_t press_ns) {
  auto send = [&machine](const std::vector<uint8_t>& codes) {
    return [&machine, codes](int64_t) {
      for (uint8_t code : codes) machine.Keyboard().Send(code);
    };
  };
  machine.Schedule(press_ns, send(key.press));
  machine.Schedule(press_ns + kKeyHoldNs, send(key.release));
}

}  // namespace terminal
