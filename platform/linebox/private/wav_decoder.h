// SPDX-License-Identifier: MIT
// WAV files as a line of the box sends them: 7860 samples per second, one channel, 8-bit
// unsigned. Every file that platform/host/wav_format.h calls a WAV file will do, the same files
// the viewer's player opens; channels are mixed down and the rate converted. A file that already
// is 7860 Hz mono 8-bit goes through untouched, so a test can follow its bytes to the recording.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace linebox {

// On a fault returns false and says why in `error` ("not a RIFF WAVE file" ...).
bool DecodeWavForLine(const std::vector<uint8_t>& file, std::vector<uint8_t>& samples,
                      std::string& error);

}  // namespace linebox
