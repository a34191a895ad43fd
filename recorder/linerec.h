// SPDX-License-Identifier: MIT
// linerec, the eight-line call recorder: a DOS program. Parameter 1 is the recording drive
// number (0 or none for C:, N for the N-th drive letter); LINEREC_EXIT_CODE holds the digits
// that, typed with Enter, end it.
#pragma once

#include <string_view>

namespace linerec {

void LinerecMain();

// The letter of the recording drive that parameter 1 names ('C' for none, "0" or a text that is
// not a number), 0 for a number the program refuses with a range error.
char RecordingDriveLetter(std::string_view parameter);

}  // namespace linerec
