// SPDX-License-Identifier: MIT
#include "recorder/linerec.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "recorder/private/acquisition.h"
#include "recorder/private/channels.h"
#include "recorder/private/console.h"
#include "recorder/private/frame_processing.h"
#include "recorder/private/keyboard.h"
#include "recorder/private/main_loop.h"
#include "recorder/private/ports.h"
#include "recorder/private/recorder_state.h"
#include "recorder/private/timer_tick.h"

namespace linerec {
namespace {

// Drive letters end at Z; the numbers 27 to 255, which name no drive, are refused as firmly
// as numbers above 255.
constexpr int kLastDriveNumber = 26;
constexpr std::string_view kExitCodeRefused = "LINEREC_EXIT_CODE: must be 1 to 29 digits\n";
constexpr uint8_t kExitStatusBadSetting = 2;

uint8_t saved_text_attribute;
std::string saved_directory;
uint8_t saved_master_mask;
uint8_t saved_slave_mask;
bool masks_opened;

// A fresh load of the program: every item has the value it has in the program file.
void LoadProgram() {
  LoadSharedState();
  LoadChannelState();
  LoadAcquisitionState();
  LoadFrameProcessingState();
  LoadTimerState();
  LoadConsoleState();
  LoadKeyboardState();
  LoadMainLoopState();
  saved_text_attribute = 0;
  saved_directory.clear();
  saved_master_mask = 0;
  saved_slave_mask = 0;
  masks_opened = false;
}

// A decimal number with an optional sign; anything else is not a number and gives drive 0.
// Returns -1 for a number outside 0 to 26.
int ParseDriveNumber(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    if (value <= kLastDriveNumber) value = value * 10 + uint64_t(text[i] - '0');
  }
  if (negative && value != 0) return -1;
  return value > kLastDriveNumber ? -1 : int(value);
}

void RestoreMasks() {
  if (!masks_opened) return;
  pc::Out8(kMasterMaskPort, saved_master_mask);
  pc::Out8(kSlaveMaskPort, saved_slave_mask);
  masks_opened = false;
}

// The exit procedure from start-up step 11 on: a fatal error (a recording or the marker file
// that cannot be written) must not leave the controllers open or the vectors pointing into a
// program that is gone. Whatever was taken is given back, once, before the error report.
void UndoInstallation() {
  RestoreMasks();
  RestoreIrq7();
  RestoreTimerVector();
  RestoreKeyboardVector();
  RestoreCtrlBreakVector();
  pc::NoSound();
}

void OpenInterruptLines() {
  saved_master_mask = pc::In8(kMasterMaskPort);
  saved_slave_mask = pc::In8(kSlaveMaskPort);
  masks_opened = true;
  pc::Out8(kMasterMaskPort, kAllLinesEnabled);
  pc::Out8(kSlaveMaskPort, kAllLinesEnabled);
  pc::Out8(kMasterCommandPort, kNonSpecificEoi);
  pc::Out8(kSlaveCommandPort, kNonSpecificEoi);
}

void GiveStartValues() {
  open_recording_count = 0;
  refresh_tick_count = 100;
  clock_redraw_flag = false;
  blink_tick_count = 0;
  blink_on = false;
  stall_count = 0;
  remembered_status_bit = 0;
  shown_clock = {0, 0, 0, 0, 0, 0};
  round_robin_position = 0;
}

void TakeDriveParameter() {
  recording_drive_number = 0;
  if (dos::ParamCount() < 1) return;
  int number = ParseDriveNumber(dos::ParamStr(1));
  if (number < 0) dos::RunError(dos::kRangeCheckError);
  recording_drive_number = uint8_t(number);
}

void StartUp() {
  saved_text_attribute = ReadTextAttribute();
  TakeDriveParameter();
  PrepareFrameRing();
  (void)dos::GetCurrentDir(recording_drive_number, saved_directory);
  GiveStartValues();
  pc::NoSound();
  SetLabelStartValues();
  InitChannelTable();
  (void)dos::ChangeDir(saved_directory);
  box_working_text += ' ';
  box_failed_text += ' ';
  dos::SetExitProc(&UndoInstallation);
  SetUpPort();
  SetColors(0, 15);
  ClearScreen();
  InstallCollectKey();
  InstallTimerTick();
  InstallCtrlBreak();
  DrawFramedWindow(1, 1, kScreenColumns, kScreenRows, 1, 15, kDoubleFrame);
  for (int n = 0; n < kChannels; ++n) DrawChannelPanel(n);
  highlighted_label = 0;
  DrawLabels();
  box_state = BoxState::kWorking;
  round_robin_position = 0;
  remembered_status_bit = 0;
  for (int n = 0; n < kChannels; ++n) ServeChannel();
  round_robin_position = 0;
  ResetSampleCoders();
  OpenInterruptLines();
}

void ShutDown() {
  RestoreMasks();
  RestoreIrq7();
  RestoreTimerVector();
  RestoreKeyboardVector();
  RestoreCtrlBreakVector();
  FlushAllChannels();
  (void)dos::ChangeDir(saved_directory);
  text_attribute = saved_text_attribute;
  ClearScreen();
  pc::NoSound();
}

}  // namespace

char RecordingDriveLetter(std::string_view parameter) {
  int number = ParseDriveNumber(parameter);
  if (number < 0) return 0;
  return number == 0 ? 'C' : char('A' + number - 1);
}

void LinerecMain() {
  LoadProgram();
  if (!ReadExitCodeSetting()) {
    (void)dos::WriteHandle(2, kExitCodeRefused);
    dos::Exit(kExitStatusBadSetting);
  }
  StartUp();
  RunMainLoop();
  ShutDown();
  dos::Exit(0);
}

}  // namespace linerec
