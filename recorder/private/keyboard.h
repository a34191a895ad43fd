// SPDX-License-Identifier: MIT
// The keyboard: the interrupt 9 handler that collects the digits of the exit code, the exit
// code itself, and the Ctrl-Break handler that asks for the regular shut-down.
#pragma once

#include <cstdint>
#include <string>

namespace linerec {

inline constexpr uint8_t kEnterScanCode = 28;
inline constexpr int kCodeEntryCapacity = 32;
inline constexpr int kCodeEntryLimit = 30;  // one more than the longest exit code
inline constexpr int kMaxExitCodeDigits = kCodeEntryLimit - 1;

extern uint8_t last_scan_code;
extern char code_entry[kCodeEntryCapacity];  // zero-terminated digits
extern int16_t code_entry_length;
extern std::string exit_code;
extern bool break_requested;

void LoadKeyboardState();
// LINEREC_EXIT_CODE: 1 to 29 digits; unset (or empty), the delivered "5837". False for anything
// else. The value is never echoed anywhere.
bool ReadExitCodeSetting();

void InstallCollectKey();
void RestoreKeyboardVector();
void InstallCtrlBreak();
void RestoreCtrlBreakVector();

void CollectKey();
void CtrlBreak();

// Enter is the last scan code and the digits typed are the exit code. After Enter with a wrong
// code the entry is emptied, on every pass until another key event replaces the Enter.
bool ExitCodeEntered();

}  // namespace linerec
