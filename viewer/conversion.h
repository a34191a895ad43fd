// SPDX-License-Identifier: MIT
// The conversion of one recording into the player's WAV file, shared by the window's player and
// rec2wav so that an exported call is exactly what the operator hears.
#pragma once

#include <cstdint>

#include "viewer/frm_wav.h"

namespace viewer {

inline constexpr int32_t kReadBlockBytes = 4096;

// Reads the file's kind from its start; the file position is left where the last read ended.
RecordingKind DetectRecordingKind(int32_t recording_handle);
// The header for `data_bytes` at offset 0; the file is left at offset 44.
void WriteWavHeader(int32_t wav_handle, uint32_t data_bytes);
// Closes an open handle (greater than 0) and marks it closed (-1).
void CloseIfOpen(int32_t& handle);

// Everything between opening the two files and closing them: the kind, the header, the samples.
// Reads and writes go in pieces of at most 4096 bytes. Returns the kind.
RecordingKind ConvertOpenFiles(int32_t recording_handle, int32_t wav_handle);

}  // namespace viewer
