// SPDX-License-Identifier: MIT
// The conversion of one recording into the player's WAV file, shared by the window's player and
// rec2wav so that an exported call is exactly what the operator hears.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/frm_wav.h"

namespace viewer {

inline constexpr int32_t kReadBlockBytes = 4096;
// The RIFF size (the file's size less 8) is a 32-bit number: a longer WAV file has no header
// that tells its length.
inline constexpr int64_t kMaxWavFileBytes = int64_t(UINT32_MAX) + 8;

// Reads the file's kind from its start; the file position is left where the last read ended.
RecordingKind DetectRecordingKind(int32_t recording_handle);
// The header for `data_bytes` at offset 0; the file is left at offset 44. False when it could
// not be written whole.
bool WriteWavHeader(int32_t wav_handle, uint32_t data_bytes);
// Closes an open handle (greater than 0) and marks it closed (-1). False when the close
// reported that what was written may not all be stored.
bool CloseIfOpen(int32_t& handle);

// Why a conversion's WAV file is not the whole recording.
enum class ConversionFault {
  kNone,
  kRead,      // the recording could not be read to its end: the WAV file holds what came before
  kWrite,     // the WAV file could not be written whole (a full disk)
  kTooLarge,  // the WAV file would pass kMaxWavFileBytes; it was not written past the limit
};

struct ConversionResult {
  RecordingKind kind = kKindRaw;
  ConversionFault fault = ConversionFault::kNone;
  std::string reason;  // for kRead and kWrite, the host's words

  // What the player may open: a WAV file cut short by a read error still describes itself.
  bool WavComplete() const {
    return fault == ConversionFault::kNone || fault == ConversionFault::kRead;
  }
};

// Everything between opening the two files and closing them: the kind, the header, the samples.
// Reads and writes go in pieces of at most 4096 bytes; the first failing write ends the
// conversion. `max_wav_bytes` is the longest WAV file the conversion may write.
ConversionResult ConvertOpenFiles(int32_t recording_handle, int32_t wav_handle,
                                  int64_t max_wav_bytes = kMaxWavFileBytes);

}  // namespace viewer
