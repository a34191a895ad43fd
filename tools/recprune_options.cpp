// SPDX-License-Identifier: MIT
#include "tools/recprune_options.h"

#include <cctype>
#include <limits>

namespace tools {
namespace {

// A hundred years and more of recordings: beyond that a number is a typing error.
constexpr uint64_t kMostDays = 100000;

std::optional<uint64_t> ParseWholeNumber(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char ch : digits) {
    if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
    if (value > (std::numeric_limits<uint64_t>::max() - 9) / 10) return std::nullopt;
    value = value * 10 + uint64_t(ch - '0');
  }
  return value;
}

int SuffixShift(char suffix) {
  switch (std::toupper(static_cast<unsigned char>(suffix))) {
    case 'K':
      return 10;
    case 'M':
      return 20;
    case 'G':
      return 30;
    case 'T':
      return 40;
    default:
      return -1;
  }
}

// The days as the service passes them on: empty is unset, which is off.
std::optional<int> ParseDays(std::string_view text) {
  if (text.empty()) return 0;
  std::optional<uint64_t> days = ParseWholeNumber(text);
  if (!days || *days > kMostDays) return std::nullopt;
  return int(*days);
}

// "--days" followed by its value, or "--days=VALUE"; nothing when `args[i]` is not `name`.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, size_t& i,
                                       std::string_view name, bool& missing) {
  const std::string& arg = args[i];
  if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=')
    return arg.substr(name.size() + 1);
  if (arg != name) return std::nullopt;
  missing = i + 1 >= args.size();
  return missing ? std::string() : args[++i];
}

}  // namespace

std::optional<uint64_t> ParseSize(std::string_view text) {
  if (text.empty()) return 0;
  int shift = 0;
  if (!std::isdigit(static_cast<unsigned char>(text.back()))) {
    shift = SuffixShift(text.back());
    if (shift < 0) return std::nullopt;
    text.remove_suffix(1);
  }
  std::optional<uint64_t> number = ParseWholeNumber(text);
  if (!number || *number > (std::numeric_limits<uint64_t>::max() >> shift)) return std::nullopt;
  return *number << shift;
}

std::optional<PruneOptions> ParsePruneArguments(const std::vector<std::string>& args,
                                                std::string& error) {
  PruneOptions options;
  bool days_given = false, only_drives = false;
  for (size_t i = 0; i < args.size(); ++i) {
    bool missing = false;
    if (only_drives || args[i].empty() || args[i][0] != '-') {
      options.drives.push_back(args[i]);
    } else if (args[i] == "--") {
      only_drives = true;
    } else if (args[i] == "-n") {
      options.dry_run = true;
    } else if (args[i] == "--drives-from-env") {
      options.drives_from_environment = true;
    } else if (auto days = OptionValue(args, i, "--days", missing)) {
      std::optional<int> parsed = missing ? std::nullopt : ParseDays(*days);
      if (!parsed) {
        error = "--days wants a whole number of days (0 turns retention off)";
        return std::nullopt;
      }
      options.days = *parsed;
      days_given = true;
    } else if (auto seals = OptionValue(args, i, "--seals", missing)) {
      if (missing || seals->empty()) {
        error = "--seals wants the seal folder";
        return std::nullopt;
      }
      options.seals = *seals;
    } else if (auto size = OptionValue(args, i, "--min-free", missing)) {
      std::optional<uint64_t> parsed = missing ? std::nullopt : ParseSize(*size);
      if (!parsed) {
        error = "--min-free wants a size such as 500M or 2G";
        return std::nullopt;
      }
      options.min_free_bytes = *parsed;
    } else {
      error = "unknown option " + args[i];
      return std::nullopt;
    }
  }
  if (!days_given) error = "--days is missing";
  if (days_given && options.drives.empty() && !options.drives_from_environment)
    error = "no recording drive (DIR or --drives-from-env) given";
  if (!error.empty()) return std::nullopt;
  return options;
}

// The recorder counts an empty PC_DRIVES as unset, as a settings file's "PC_DRIVES=" gives it;
// retention must find the drives where the recorder writes them.
std::optional<std::vector<std::string>> MappedDriveFolders(
    const host::DriveMap::EnvironmentReader& getenv, std::string& error) {
  std::optional<host::DriveMap> map = host::DriveMap::FromEnvironment(
      [&getenv](const char* name) -> const char* {
        const char* text = getenv(name);
        return text && text[0] != '\0' ? text : nullptr;
      },
      error);
  if (!map) {
    error = "PC_DRIVES: " + error;
    return std::nullopt;
  }
  std::vector<std::string> folders;
  for (char letter : map->Letters()) folders.push_back(map->Folder(letter));
  return folders;
}

}  // namespace tools
