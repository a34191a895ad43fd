// SPDX-License-Identifier: MIT
// Windows path text: a drive letter, a colon, separators (backslash or slash) and names, made
// full against the current directories the way the system's full-path service does it, by text
// alone.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winfs {

struct FullPath {
  char drive = 'C';                     // as written (or as the current directory has it)
  std::vector<std::string> components;  // no "." or ".." left
  bool trailing_separator = false;
  std::string Text() const;  // "C:\A\B", "C:\" for the root
};

// `current_of(drive)` is that drive's current directory as a full path; `current_drive` the
// drive of a name without one. Nothing for names this layer cannot place (\\server\share).
std::optional<FullPath> MakeFull(std::string_view name, char current_drive,
                                 const std::function<FullPath(char)>& current_of);

// The parsed form of a full path text as this layer writes them.
FullPath ParseFull(std::string_view full_text);

// A name a file may have: not empty, none of < > : " | ? * or control characters.
bool ValidName(std::string_view name);

}  // namespace winfs
