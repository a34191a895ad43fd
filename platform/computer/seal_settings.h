// SPDX-License-Identifier: MIT
// Where the seal journals and the key pair live: LINEREC_SEAL_DIR, by default
// $XDG_STATE_HOME/linerec/seals (XDG's default ~/.local/state/linerec/seals).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace computer {

inline constexpr const char* kSealDirSetting = "LINEREC_SEAL_DIR";

// The folder (absolute); "" where neither the setting nor a home to default to is there. False
// with "LINEREC_SEAL_DIR: why" in `fault` for a value that cannot be a folder.
bool LoadSealFolder(const std::function<const char*(const char*)>& getenv, std::string& folder,
                    std::string& fault);

}  // namespace computer
