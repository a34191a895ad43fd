// SPDX-License-Identifier: MIT
#include "platform/host/drive_map.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace host {
namespace {

namespace fs = std::filesystem;

int IndexOf(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

std::string Normalized(std::string_view folder) {
  fs::path path{std::string(folder)};
  if (path.is_relative()) {
    std::error_code ec;
    fs::path base = fs::current_path(ec);
    if (!ec) path = base / path;
  }
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

const std::string& Empty() {
  static const std::string empty;
  return empty;
}

}  // namespace

std::optional<DriveMap> DriveMap::Parse(std::string_view setting, std::string& error) {
  DriveMap map;
  bool any = false;
  while (!setting.empty()) {
    size_t end = setting.find(';');
    std::string_view entry = setting.substr(0, end);
    setting = end == std::string_view::npos ? std::string_view{} : setting.substr(end + 1);
    if (entry.empty()) continue;
    size_t equals = entry.find('=');
    std::string quoted = "'" + std::string(entry) + "'";
    if (equals == std::string_view::npos) {
      error = quoted + " is not LETTER=FOLDER";
      return std::nullopt;
    }
    std::string_view letter = entry.substr(0, equals);
    std::string_view folder = entry.substr(equals + 1);
    if (letter.size() != 1 || IndexOf(letter[0]) < 0) {
      error = quoted + ": the drive must be one letter A to Z";
      return std::nullopt;
    }
    char capital = char('A' + IndexOf(letter[0]));
    if (folder.empty()) {
      error = quoted + ": drive " + capital + " has no folder";
      return std::nullopt;
    }
    if (map.Mapped(capital)) {
      error = std::string("drive ") + capital + " is given twice";
      return std::nullopt;
    }
    map.Map(capital, Normalized(folder));
    any = true;
  }
  if (!any) {
    error = "no drive given (expected for example C=/folder;D=/other)";
    return std::nullopt;
  }
  return map;
}

std::optional<DriveMap> DriveMap::FromEnvironment(std::string& error) {
  return FromEnvironment([](const char* name) { return std::getenv(name); }, error);
}

std::optional<DriveMap> DriveMap::FromEnvironment(const EnvironmentReader& getenv,
                                                  std::string& error) {
  if (const char* setting = getenv("PC_DRIVES")) return Parse(setting, error);
  // XDG says a relative XDG_DATA_HOME is to be ignored.
  std::string data_home;
  if (const char* xdg = getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    data_home = xdg;
  } else if (const char* home = getenv("HOME"); home && home[0] != '\0') {
    data_home = std::string(home) + "/.local/share";
  } else {
    error = "neither XDG_DATA_HOME nor HOME is set, so drive C has no folder";
    return std::nullopt;
  }
  DriveMap map;
  map.Map('C', Normalized(data_home + "/linerec/drive_c"));
  return map;
}

void DriveMap::Map(char letter, std::string folder) {
  int index = IndexOf(letter);
  if (index >= 0) folders_[index] = std::move(folder);
}

bool DriveMap::Mapped(char letter) const { return !Folder(letter).empty(); }

const std::string& DriveMap::Folder(char letter) const {
  int index = IndexOf(letter);
  return index < 0 ? Empty() : folders_[index];
}

std::vector<char> DriveMap::Letters() const {
  std::vector<char> letters;
  for (int i = 0; i < 26; ++i) {
    if (!folders_[i].empty()) letters.push_back(char('A' + i));
  }
  return letters;
}

bool DriveMap::Prepare(char letter) const {
  if (!Mapped(letter)) return false;
  std::error_code ec;
  fs::create_directories(Folder(letter), ec);
  return fs::is_directory(Folder(letter), ec);
}

}  // namespace host
