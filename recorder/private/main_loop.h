// SPDX-License-Identifier: MIT
// The main loop: one channel service per pass, the marker file, the blinking box state and the
// exit test. It never waits.
#pragma once

namespace linerec {

extern bool blink_on;

void LoadMainLoopState();
// Returns when the exit code has been entered with Enter, or Ctrl-Break asked for the end.
void RunMainLoop();

void KeepMarkerFile();
void BlinkBoxState();

}  // namespace linerec
