// SPDX-License-Identifier: MIT
// WAV files as a line of the box sends them: 7860 samples per second, one channel, 8-bit
// unsigned. Every file that platform/host/wav_format.h calls a WAV file will do, the same files
// the viewer's player opens, within the bounds below; channels are mixed down and the rate
// converted. A file that already is 7860 Hz mono 8-bit goes through untouched, so a test can
// follow its bytes to the recording.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace linebox {

// Below this a file is no telephone sound, and each of its bytes would become thousands on the
// line: half a megabyte at 1 Hz is four gigabytes converted.
inline constexpr uint32_t kLowestWavRateHz = 4000;
// The longest source a call may play, which keeps one converted file to 340 MB.
inline constexpr int64_t kLongestWavHours = 12;
// A file that is converted is held whole as 4-byte samples while it is: past this many frames
// (1 GiB of them, an hour and a half at 48 kHz) the conversion would take more memory than a
// recorder PC can spare. A file already in the line's format is not converted and is not held
// to it.
inline constexpr uint64_t kMostConvertedFrames = uint64_t(1) << 28;

// Why a file of `frames` sample frames at `rate_hz` cannot go on a line ("WAV file at 1 Hz, below
// 4000 Hz"), or "" when it can. Judged from the header alone, before a sample is read.
std::string LineWavFault(uint32_t rate_hz, uint64_t frames);

enum class WavRead { kDone, kUnreadable, kRefused };

// Reads the WAV file at `host_path` into `samples`, converted for a line. kUnreadable when the
// file is missing, a folder or cannot be read to the end of its samples; kRefused when it is no
// WAV file a line takes, with the reason in `error` ("not a RIFF WAVE file" ...).
WavRead ReadWavForLine(const std::string& host_path, std::vector<uint8_t>& samples,
                       std::string& error);

}  // namespace linebox
