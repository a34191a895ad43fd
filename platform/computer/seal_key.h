// SPDX-License-Identifier: MIT
// The recorder's seal key pair, beside the journals: seal.key (the Ed25519 secret key in hex,
// mode 0600, never written anywhere else) and seal.pub (the public key in hex, what whoever
// verifies needs; keep a copy away from the recorder's PC). Made on first use.
#pragma once

#include <string>

#include "platform/computer/seal_journal.h"

namespace computer {

inline constexpr const char* kSealKeyName = "seal.key";
inline constexpr const char* kSealPublicKeyName = "seal.pub";

// The pair of `folder`, made (with the folder) when there is none; a second writer starting at
// the same moment takes the pair the first one made. False with the reason in `error` (which
// never holds the key).
bool LoadOrMakeSealKey(const std::string& folder, SealSecretKey& secret, SealPublicKey& public_key,
                       std::string& error);

// The public key in a seal.pub file (hex, blanks and line ends around it allowed).
bool LoadSealPublicKey(const std::string& path, SealPublicKey& key, std::string& error);

}  // namespace computer
