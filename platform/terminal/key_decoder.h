// SPDX-License-Identifier: MIT
// What a host terminal sends for a key press, turned into the keystrokes of the PC keyboard:
// printable characters of the US layout, Enter (CR or LF), Esc, Backspace, Tab, the keypad as
// terminals send it in application keypad mode (ESC O p..y for the digits, ESC O M for Enter),
// and the cursor and editing keys. A lone ESC is told from the start of an escape sequence by the
// bytes that follow; when nothing follows, the caller waits a moment and then calls Flush.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/keystroke.h"

namespace terminal {

class KeyDecoder {
 public:
  // Decodes `bytes` in order. An escape sequence cut off at the end is kept for the next call.
  std::vector<Keystroke> Decode(std::string_view bytes);
  // True while the start of an escape sequence waits for the rest.
  bool Pending() const { return state_ != State::kGround; }
  // Nothing more came: what was kept was an Esc press, and whatever followed it plain keys.
  std::vector<Keystroke> Flush();

 private:
  enum class State { kGround, kEscape, kSs3, kCsi };
  // A terminal that sends longer control sequences than this is sending something else.
  static constexpr size_t kMaxSequenceBytes = 16;

  void Feed(char byte, std::vector<Keystroke>& keys);
  void Ground(char byte, std::vector<Keystroke>& keys);
  void Ss3(char final_byte, std::vector<Keystroke>& keys);
  void Csi(char final_byte, std::vector<Keystroke>& keys);
  static void Add(std::string_view name, std::vector<Keystroke>& keys);

  State state_ = State::kGround;
  std::string sequence_;   // bytes of the pending sequence after ESC
  bool after_cr_ = false;  // a LF right behind a CR is the same Enter
};

}  // namespace terminal
