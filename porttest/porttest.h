// SPDX-License-Identifier: MIT
// porttest: shows what the line box puts on the parallel port, interrupt by interrupt, as raw
// decimal bytes, until a key is pressed.
#pragma once

namespace porttest {

void PortTestMain();

}  // namespace porttest
