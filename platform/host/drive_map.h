// SPDX-License-Identifier: MIT
// The drive map: which host folder stands for each drive letter of the emulated machines (the
// DOS side and the viewer's Windows file services alike). Set by PC_DRIVES ("C=/dir;D=/dir2");
// by default C: is $XDG_DATA_HOME/linerec/drive_c (XDG's default ~/.local/share).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class DriveMap {
 public:
  // Parses "C=/dir;D=/dir2": letters A..Z in either case, each at most once, folders non-empty;
  // a relative folder is taken from the host's current directory. On a fault returns nothing and
  // says what is wrong in `error` (without naming the setting; the caller does).
  static std::optional<DriveMap> Parse(std::string_view setting, std::string& error);
  // PC_DRIVES when set, else the default above.
  static std::optional<DriveMap> FromEnvironment(std::string& error);
  // The same through `getenv` (nullptr for a variable that is not set).
  using EnvironmentReader = std::function<const char*(const char* name)>;
  static std::optional<DriveMap> FromEnvironment(const EnvironmentReader& getenv,
                                                 std::string& error);

  void Map(char letter, std::string folder);
  bool Mapped(char letter) const;
  // The host folder of a drive ("" when not mapped); letters in either case.
  const std::string& Folder(char letter) const;
  std::vector<char> Letters() const;  // capitals, in order
  // Makes the drive's folder (and its parents) on first use; false when that fails.
  bool Prepare(char letter) const;

 private:
  std::array<std::string, 26> folders_;
};

}  // namespace host
