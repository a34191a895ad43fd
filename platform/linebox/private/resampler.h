// SPDX-License-Identifier: MIT
// Rate conversion to the line's 7860 samples per second: a windowed-sinc interpolator whose
// cut-off sits below the lower of the two Nyquist frequencies, so a 44.1 kHz recording does not
// fold its upper band into the telephone band.
#pragma once

#include <cstdint>
#include <vector>

namespace linebox {

// `input` holds samples in [-1, 1) at `input_rate_hz`; the result holds floor(n * 7860 / rate)
// samples at 7860 Hz, as 8-bit unsigned values around 128.
std::vector<uint8_t> ResampleToLine(const std::vector<float>& input, int64_t input_rate_hz);

// One sample in [-1, 1) as the line's 8-bit unsigned value.
uint8_t QuantizeToLine(float value);

}  // namespace linebox
