// SPDX-License-Identifier: MIT
#include "recorder/private/main_loop.h"

#include <string_view>

#include "common/recorder_facts.h"
#include "platform/dos/dos.h"
#include "recorder/private/channels.h"
#include "recorder/private/console.h"
#include "recorder/private/keyboard.h"
#include "recorder/private/recorder_state.h"

namespace linerec {

bool blink_on;

namespace {

// The marker's presence tells whoever copies recordings off the disk that no recording file is
// open at that moment.
using common::kMarkerFile;
constexpr uint16_t kBlinkTicks = 10;
constexpr uint8_t kBoxTextColumn = 30;
constexpr uint8_t kBoxTextRow = 1;
constexpr std::string_view kBoxTextBlank = "           ";

dos::SearchRec marker_search;

// The marker is a courtesy to whoever copies recordings off the disk; a marker that cannot be
// made or taken away must never cost a call. A failed step is tried again at the next pass, and
// a folder of the marker's name is left alone.
void EraseMarker() {
  if (marker_search.attr & dos::kAttrDirectory) return;
  if (marker_search.attr & dos::kAttrReadOnly) {
    (void)dos::SetFileAttr(kMarkerFile, marker_search.attr & ~dos::kAttrReadOnly);
  }
  (void)dos::EraseFile(kMarkerFile);
}

void CreateMarker() {
  uint16_t handle = 0;
  if (dos::CreateFile(kMarkerFile, handle) == dos::kOk) (void)dos::CloseFile(handle);
}

}  // namespace

void LoadMainLoopState() {
  blink_on = false;
  marker_search = {};
}

void KeepMarkerFile() {
  bool found = dos::FindFirst(kMarkerFile, dos::kAttrAnyFile, marker_search) == dos::kOk;
  if (open_recording_count == 0 && !found) {
    CreateMarker();
  } else if (open_recording_count > 0 && found) {
    EraseMarker();
  }
}

// Each phase lasts 11 ticks, about 0.6 s; the phase starts off, so the first write blanks.
void BlinkBoxState() {
  if (blink_tick_count <= kBlinkTicks) return;
  blink_tick_count = 0;
  if (!blink_on) {
    WriteAt(kBoxTextColumn, kBoxTextRow, 1, 15, kBoxTextBlank);
  } else if (box_state == BoxState::kWorking) {
    WriteAt(kBoxTextColumn, kBoxTextRow, 2, 15, box_working_text);
  } else {
    WriteAt(kBoxTextColumn, kBoxTextRow, 4, 14, box_failed_text);
  }
  blink_on = !blink_on;
}

void RunMainLoop() {
  for (;;) {
    ServeChannel();
    KeepMarkerFile();
    BlinkBoxState();
    if (break_requested || ExitCodeEntered()) return;
  }
}

}  // namespace linerec
