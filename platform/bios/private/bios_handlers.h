// SPDX-License-Identifier: MIT
// The BIOS's own interrupt handlers, which power-on puts in the vector table.
#pragma once

namespace bios {

void BiosTimerInterrupt();     // INT 8
void BiosKeyboardInterrupt();  // INT 9

}  // namespace bios
