// SPDX-License-Identifier: MIT
#include "recorder/private/keyboard.h"

#include <string_view>

#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "recorder/private/ports.h"
#include "recorder/private/vectors.h"

namespace linerec {

uint8_t last_scan_code;
char code_entry[kCodeEntryCapacity];
int16_t code_entry_length;
std::string exit_code;
bool break_requested;

namespace {

constexpr std::string_view kDeliveredExitCode = "5837";
constexpr uint8_t kEscScanCode = 1;

SavedVector saved_keyboard_vector;
SavedVector saved_ctrl_break_vector;

// Make codes of the top-row digit keys 1 to 9 and 0; the keypad's digits are other keys.
char DigitOf(uint8_t scan_code) {
  if (scan_code >= 0x02 && scan_code <= 0x0A) return char('1' + (scan_code - 0x02));
  if (scan_code == 0x0B) return '0';
  return 0;
}

void EmptyCodeEntry() {
  code_entry_length = 0;
  code_entry[0] = 0;
}

}  // namespace

void LoadKeyboardState() {
  last_scan_code = 0;
  for (char& ch : code_entry) ch = 0;
  code_entry_length = 0;
  exit_code.clear();
  break_requested = false;
  saved_keyboard_vector = {};
  saved_ctrl_break_vector = {};
}

bool ReadExitCodeSetting() {
  std::string value = dos::GetEnv("LINEREC_EXIT_CODE");
  if (value.empty()) {
    exit_code = kDeliveredExitCode;
    return true;
  }
  if (value.size() > size_t(kMaxExitCodeDigits)) return false;
  for (char ch : value) {
    if (ch < '0' || ch > '9') return false;
  }
  exit_code = value;
  return true;
}

void InstallCollectKey() { InstallHandler(kKeyboardVector, &CollectKey, saved_keyboard_vector); }

void RestoreKeyboardVector() { RestoreVector(kKeyboardVector, saved_keyboard_vector); }

// The Ctrl-Break vector is the recorder's too, and not chained: DOS's own handler would raise
// Ctrl-C and end the program at its next DOS call, with every handler still installed.
void InstallCtrlBreak() { InstallHandler(kCtrlBreakVector, &CtrlBreak, saved_ctrl_break_vector); }

void RestoreCtrlBreakVector() { RestoreVector(kCtrlBreakVector, saved_ctrl_break_vector); }

// The BIOS sees every key event first; its keyboard buffer is then emptied at once, so no key
// reaches DOS (no Ctrl-C either) or shows up at the prompt after the recorder has ended.
void CollectKey() {
  pc::CallInterrupt(saved_keyboard_vector.handler);
  last_scan_code = pc::In8(kKeyboardDataPort);
  pc::PokeWord(bios::kDataSegment, bios::kKeyboardTail,
               pc::PeekWord(bios::kDataSegment, bios::kKeyboardHead));
  if (code_entry_length >= kCodeEntryLimit) EmptyCodeEntry();
  code_entry[code_entry_length + 1] = 0;
  if (last_scan_code == kEscScanCode) {
    code_entry_length = 0;
    code_entry[0] = 0;
    code_entry[1] = 0;
  } else if (char digit = DigitOf(last_scan_code); digit != 0) {
    code_entry[code_entry_length] = digit;
    ++code_entry_length;
  }
  pc::Out8(kMasterCommandPort, kNonSpecificEoi);
  pc::Out8(kSlaveCommandPort, kNonSpecificEoi);
}

void CtrlBreak() { break_requested = true; }

bool ExitCodeEntered() {
  if (last_scan_code != kEnterScanCode) return false;
  if (std::string_view(code_entry) == exit_code) return true;
  pc::DisableInterrupts();
  EmptyCodeEntry();
  pc::EnableInterrupts();
  return false;
}

}  // namespace linerec
