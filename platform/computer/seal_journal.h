// SPDX-License-Identifier: MIT
// The seal journals: one text file a day, YYYY-MM-DD.seal, in the seal folder, one entry a line
// in the event log's form,
//   2026-12-22T09:18:40.112 sealed file=C:\1\QCM91501.1 path=/var/.../1/QCM91501.1 line=1 ...
//       sha256=HEX prev=HEX sig=HEX
// `prev` is the SHA-256 of the previous entry's whole line (the last of an earlier day for a
// day's first entry, 64 zeros for the very first), and `sig` the Ed25519 signature of the line
// up to the blank before "sig=". Every field a forger would change is inside the signature, and
// an entry taken out or put in breaks the chain of the one after it.
//
// Kinds: start (a recorder started: a recording opened before it and never sealed was never
// closed), opened, sealed (the recording's SHA-256 once it is closed), deleted (retention took
// it away: reason and rule).
//
// Writers (the recorder, recprune) may run at once: an append holds an exclusive lock on the
// folder's lock file, reads the last line again under it and is on the disk (fdatasync) before
// the lock goes, so a power cut loses at most the entry being written. A torn last line is
// ended by the next writer and chained around, so that only it fails to verify.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/event_line.h"

namespace computer {

inline constexpr size_t kSealHashBytes = 32;
inline constexpr size_t kSealPublicKeyBytes = 32;
inline constexpr size_t kSealSecretKeyBytes = 64;
inline constexpr size_t kSealSignatureBytes = 64;
inline constexpr const char* kSealJournalSuffix = ".seal";
inline constexpr const char* kSealGenesis =
    "0000000000000000000000000000000000000000000000000000000000000000";

using SealPublicKey = std::array<uint8_t, kSealPublicKeyBytes>;
using SealSecretKey = std::array<uint8_t, kSealSecretKeyBytes>;

// False where libsodium cannot start (no entropy source): no key can be made then.
bool SealCryptoReady();

std::string HexOf(const uint8_t* bytes, size_t count);
bool BytesOfHex(std::string_view hex, uint8_t* bytes, size_t count);
// The SHA-256 of `text`, in hex.
std::string Sha256Hex(std::string_view text);

// "2026-12-22.seal" of local civil milliseconds.
std::string JournalNameOf(int64_t local_ms);

// The line without its line end, signed; `fields` without prev and sig.
std::string SignedEntryLine(int64_t local_ms, std::string_view kind, host::EventFields fields,
                            const std::string& prev_hex, const SealSecretKey& key);

// What a line says, its signature checked; nothing for a line that is not an entry's form.
struct SealEntry {
  std::string time;  // as written, "YYYY-MM-DDTHH:MM:SS.mmm"
  std::string kind;
  host::EventFields fields;  // prev and sig included
  bool signature_ok = false;
  const std::string& Field(std::string_view key) const;
};
std::optional<SealEntry> ParseEntryLine(std::string_view line, const SealPublicKey& key);
// The same without the signature's check (signature_ok stays false): a reader that checks the
// chain needs the signature of a chain's last entry only, since every entry's line is in the
// `prev` of the one after it.
std::optional<SealEntry> ParseEntryLineUnchecked(std::string_view line);
// Whether the line's signature holds.
bool SignatureHolds(std::string_view line, const SealPublicKey& key);

// Appends one entry to the journal of its day (or of the latest day already begun, should the
// clock have gone back) in `folder`, made with its parents where missing. False with the reason
// in `error`; nothing is appended then.
struct AppendedEntry {
  std::string journal;  // the file's path
  uint64_t number = 0;  // the entry's line in it, from 1
};
bool AppendSealEntry(const std::string& folder, int64_t local_ms, std::string_view kind,
                     const host::EventFields& fields, const SealSecretKey& key,
                     AppendedEntry& appended, std::string& error);

// The journals of `folder`, oldest day first (full paths).
std::vector<std::string> JournalFiles(const std::string& folder);

// The host path an entry names a file by: every link resolved, so that the recorder, retention
// and a verifier walking the drive name the same file the same way. The path as given where it
// cannot be resolved.
std::string SealedPath(const std::string& path);

}  // namespace computer
