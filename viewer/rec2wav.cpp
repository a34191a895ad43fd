// SPDX-License-Identifier: MIT
#include "viewer/rec2wav.h"

#include <algorithm>
#include <optional>

#include "viewer/catalogue_entry.h"
#include "viewer/conversion.h"
#include "viewer/private/file_services.h"

namespace viewer {
namespace {

constexpr const char* kUsage = "usage: rec2wav [-l] [-o DIR] FILE...";

std::string LastComponent(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Empty when the file was converted, else why not.
std::string ConvertOne(const std::string& source, const std::string& target) {
  int32_t recording = files::OpenForReading(source);
  if (recording <= 0) return "cannot open the file";
  int32_t wav = files::Create(target);
  if (wav <= 0) {
    CloseIfOpen(recording);
    return "cannot create " + target;
  }
  RecordingKind kind = ConvertOpenFiles(recording, wav);
  CloseIfOpen(wav);
  CloseIfOpen(recording);
  if (kind == kKindUndecodable) {
    files::Delete(target);
    return "a recording of kind 7, which has no decoder";
  }
  return {};
}

// The line the catalogue scan would make of `source`: channel from the extension, start from
// the name, end and size from the directory entry.
std::string CatalogueLineOf(const std::string& source) {
  std::string name = LastComponent(source);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 2 != name.size()) return {};
  char digit = name[dot + 1];
  if (digit < '1' || digit > '8') return {};
  std::optional<DateTime> start = RecordingStart(name);
  if (!start) return {};
  std::string line;
  files::Find(source, files::kReadOnly | files::kHidden | files::kSystem | files::kArchive,
              [&](const files::Found& entry) {
                line = CatalogueLine(digit - '0', *start, FromDosDateTime(entry.dos_date_time),
                                     entry.size, files::ExpandFileName(source));
              });
  return line;
}

}  // namespace

std::string WindowsPathOfArgument(const std::string& argument) {
  std::string path = argument;
  std::replace(path.begin(), path.end(), '/', '\\');
  if (!path.empty() && path[0] == '\\') path = "Z:" + path;
  return path;
}

int Rec2Wav(const std::vector<std::string>& arguments, std::ostream& errors) {
  std::ostream nowhere(nullptr);
  return Rec2Wav(arguments, nowhere, errors);
}

int Rec2Wav(const std::vector<std::string>& arguments, std::ostream& output, std::ostream& errors) {
  std::string directory;
  bool list = false;
  std::vector<std::string> sources;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "-l") {
      list = true;
    } else if (arguments[i] == "-o" && i + 1 < arguments.size()) {
      directory = WindowsPathOfArgument(arguments[++i]);
    } else if (arguments[i] == "-o" || (arguments[i].size() > 1 && arguments[i][0] == '-')) {
      errors << kUsage << "\n";
      return 2;
    } else {
      sources.push_back(arguments[i]);
    }
  }
  if (sources.empty()) {
    errors << kUsage << "\n";
    return 2;
  }
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  int result = 0;
  for (const std::string& source : sources) {
    std::string target = directory + LastComponent(WindowsPathOfArgument(source)) + ".wav";
    if (list) {
      std::string line = CatalogueLineOf(WindowsPathOfArgument(source));
      if (!line.empty()) output << line << "\n";
    }
    std::string failure = ConvertOne(WindowsPathOfArgument(source), target);
    if (!failure.empty()) {
      errors << "rec2wav: " << source << ": " << failure << "\n";
      result = 1;
    }
  }
  return result;
}

}  // namespace viewer
