// SPDX-License-Identifier: MIT
// What each platform call costs in virtual time, set to what it took on a 386/486 class PC with an
// ISA bus and an IDE disk behind DOS buffers. The main loop's passes, the interrupt handlers and
// the disk therefore take the share of the machine they took on the real thing.
#pragma once

#include <cstdint>

namespace pc::cost {

inline constexpr int64_t kPortIoNs =
    1'000;  // one ISA I/O cycle with wait states; an EPP read cycle
inline constexpr int64_t kInterruptFlagNs = 100;     // CLI / STI
inline constexpr int64_t kInterruptEntryNs = 2'000;  // INTA, push flags and return address, IRET
inline constexpr int64_t kMemoryAccessNs = 100;      // a peek or poke of real-mode memory
inline constexpr int64_t kBiosVideoNs = 10'000;      // INT 10h: cursor, character, teletype
inline constexpr int64_t kBiosScrollNs = 200'000;    // INT 10h scroll of the whole screen
inline constexpr int64_t kBiosKeyboardNs = 5'000;    // INT 16h
inline constexpr int64_t kDosCallNs = 20'000;        // INT 21h entry and exit, the small services
inline constexpr int64_t kDosClockNs = 50'000;       // get date / get time
inline constexpr int64_t kDosFindNs = 1'500'000;     // directory search from the DOS buffers
inline constexpr int64_t kDosChangeDirNs = 800'000;
inline constexpr int64_t kDosMakeDirNs = 12'000'000;  // directory entry, cluster, FAT
inline constexpr int64_t kDosCreateNs = 8'000'000;
inline constexpr int64_t kDosCloseNs = 4'000'000;  // directory entry and FAT flushed
inline constexpr int64_t kDosEraseNs = 6'000'000;
inline constexpr int64_t kDosWriteNs = 1'000'000;  // per write call
inline constexpr int64_t kDosWriteByteNs = 1'000;  // about 1 MB/s to the disk
inline constexpr int64_t kHaltNs = 0;

}  // namespace pc::cost
