// SPDX-License-Identifier: MIT
#include "platform/terminal/key_decoder.h"

#include <optional>

namespace terminal {
namespace {

constexpr char kEsc = 0x1B;
constexpr char kDelete = 0x7F;  // what most terminals send for Backspace
constexpr char kBackspace = 0x08;

// Application keypad mode: ESC O and a letter for each keypad key.
std::string_view KeypadName(char final_byte) {
  static constexpr std::string_view kDigits[] = {"KP0", "KP1", "KP2", "KP3", "KP4",
                                                 "KP5", "KP6", "KP7", "KP8", "KP9"};
  if (final_byte >= 'p' && final_byte <= 'y') return kDigits[final_byte - 'p'];
  switch (final_byte) {
    case 'M':
      return "KPEnter";
    case 'k':
      return "KPPlus";
    case 'm':
      return "KPMinus";
    case 'j':
      return "KPStar";
    case 'o':
      return "KPSlash";
    case 'n':
      return "KPDot";
    default:
      return {};
  }
}

// Cursor keys: CSI or (application cursor mode) SS3 with the same final letter.
std::string_view CursorName(char final_byte) {
  switch (final_byte) {
    case 'A':
      return "Up";
    case 'B':
      return "Down";
    case 'C':
      return "Right";
    case 'D':
      return "Left";
    case 'H':
      return "Home";
    case 'F':
      return "End";
    default:
      return {};
  }
}

// The editing keys as VT220-style "CSI n ~".
std::string_view TildeName(std::string_view parameters) {
  std::string_view first = parameters.substr(0, parameters.find(';'));
  if (first == "1" || first == "7") return "Home";
  if (first == "2") return "Ins";
  if (first == "3") return "Del";
  if (first == "4" || first == "8") return "End";
  if (first == "5") return "PgUp";
  if (first == "6") return "PgDn";
  return {};
}

}  // namespace

std::vector<Keystroke> KeyDecoder::Decode(std::string_view bytes) {
  std::vector<Keystroke> keys;
  for (char byte : bytes) Feed(byte, keys);
  return keys;
}

std::vector<Keystroke> KeyDecoder::Flush() {
  std::vector<Keystroke> keys;
  if (state_ == State::kGround) return keys;
  std::string rest = sequence_;
  state_ = State::kGround;
  sequence_.clear();
  Add("Esc", keys);
  for (char byte : rest) Ground(byte, keys);
  return keys;
}

void KeyDecoder::Feed(char byte, std::vector<Keystroke>& keys) {
  switch (state_) {
    case State::kGround:
      Ground(byte, keys);
      return;
    case State::kEscape:
      if (byte == 'O' || byte == '[') {
        state_ = byte == 'O' ? State::kSs3 : State::kCsi;
        sequence_ = byte;
        return;
      }
      // ESC before anything else is Esc itself (or Alt held with the key, which the PC has no
      // way to tell apart here).
      state_ = State::kGround;
      Add("Esc", keys);
      Feed(byte, keys);
      return;
    case State::kSs3:
      state_ = State::kGround;
      sequence_.clear();
      if (byte >= 0x40 && byte <= 0x7E) {
        Ss3(byte, keys);
      } else {
        Ground(byte, keys);
      }
      return;
    case State::kCsi:
      if (byte >= 0x20 && byte <= 0x3F && sequence_.size() < kMaxSequenceBytes) {
        sequence_ += byte;
        return;
      }
      state_ = State::kGround;
      if (byte >= 0x40 && byte <= 0x7E) {
        Csi(byte, keys);
      } else {
        Ground(byte, keys);
      }
      sequence_.clear();
      return;
  }
}

void KeyDecoder::Ground(char byte, std::vector<Keystroke>& keys) {
  bool was_after_cr = after_cr_;
  after_cr_ = byte == '\r';
  if (byte == kEsc) {
    state_ = State::kEscape;
    sequence_.clear();
  } else if (byte == '\r') {
    Add("Enter", keys);
  } else if (byte == '\n') {
    if (!was_after_cr) Add("Enter", keys);
  } else if (byte == kDelete || byte == kBackspace) {
    Add("Backspace", keys);
  } else if (byte == '\t') {
    Add("Tab", keys);
  } else if (std::optional<Keystroke> key = KeystrokeForCharacter(byte)) {
    keys.push_back(*key);
  }
}

void KeyDecoder::Ss3(char final_byte, std::vector<Keystroke>& keys) {
  std::string_view name = KeypadName(final_byte);
  if (name.empty()) name = CursorName(final_byte);
  if (!name.empty()) Add(name, keys);
}

void KeyDecoder::Csi(char final_byte, std::vector<Keystroke>& keys) {
  std::string_view parameters = std::string_view(sequence_).substr(1);
  std::string_view name = final_byte == '~' ? TildeName(parameters) : CursorName(final_byte);
  if (!name.empty()) Add(name, keys);
}

void KeyDecoder::Add(std::string_view name, std::vector<Keystroke>& keys) {
  keys.push_back(*KeystrokeForName(name));
}

}  // namespace terminal
