// SPDX-License-Identifier: MIT
// linerec, the eight-line call recorder: a DOS program. Parameter 1 is the recording drive
// number (0 or none for C:, N for the N-th drive letter); LINEREC_EXIT_CODE holds the digits
// that, typed with Enter, end it.
#pragma once

namespace linerec {

void LinerecMain();

}  // namespace linerec
