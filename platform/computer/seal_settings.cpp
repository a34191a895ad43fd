// SPDX-License-Identifier: MIT
#include "platform/computer/seal_settings.h"

#include <sys/stat.h>

#include <filesystem>

namespace computer {
namespace {

bool Set(const char* text) { return text && text[0] != '\0'; }

}  // namespace

bool LoadSealFolder(const std::function<const char*(const char*)>& getenv, std::string& folder,
                    std::string& fault) {
  folder.clear();
  const char* given = getenv(kSealDirSetting);
  if (Set(given)) {
    std::error_code ignored;
    std::filesystem::path path = std::filesystem::absolute(given, ignored);
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      fault = std::string(kSealDirSetting) + ": '" + given + "' is not a folder";
      return false;
    }
    folder = path.lexically_normal().string();
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return true;
  }
  // XDG's rule: a relative XDG_STATE_HOME is to be ignored.
  const char* state_home = getenv("XDG_STATE_HOME");
  if (Set(state_home) && state_home[0] == '/') {
    folder = std::string(state_home) + "/linerec/seals";
  } else if (const char* home = getenv("HOME"); Set(home)) {
    folder = std::string(home) + "/.local/state/linerec/seals";
  }
  return true;
}

}  // namespace computer
