// SPDX-License-Identifier: MIT
#include "platform/linebox/box_program.h"

#include "platform/linebox/private/host_files.h"

namespace linebox {
namespace {

std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::optional<BoxProgram> LoadScript(const std::string& file, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadHostFile(file, bytes)) {
    error = "script " + file + ": cannot read the file";
    return std::nullopt;
  }
  std::string text(bytes.begin(), bytes.end());
  std::string script_error;
  auto program = ParseCallScript(text, FolderOf(file), script_error);
  if (!program) error = "script " + file + " " + script_error;
  return program;
}

std::optional<BoxProgram> LoadRaw(const std::string& file, std::string& error) {
  BoxProgram program;
  program.kind = BoxProgram::Kind::kRaw;
  if (!ReadHostFile(file, program.raw)) {
    error = "raw " + file + ": cannot read the file";
    return std::nullopt;
  }
  return program;
}

}  // namespace

std::optional<int64_t> Source::LengthSamples() const {
  if (kind == Kind::kWav && samples) return int64_t(samples->size());
  return std::nullopt;
}

std::optional<BoxProgram> ParseSetting(std::string_view value, std::string& error) {
  value = Trim(value);
  if (value.empty() || value == "demo") return DemoProgram();
  if (value == "off") {
    BoxProgram program;
    program.kind = BoxProgram::Kind::kOff;
    return program;
  }
  constexpr std::string_view kScript = "script:";
  constexpr std::string_view kRaw = "raw:";
  constexpr std::string_view kAlsa = "alsa:";
  constexpr std::string_view kPulse = "pulse:";
  if (value.starts_with(kScript) && value.size() > kScript.size()) {
    return LoadScript(std::string(value.substr(kScript.size())), error);
  }
  if (value.starts_with(kRaw) && value.size() > kRaw.size()) {
    return LoadRaw(std::string(value.substr(kRaw.size())), error);
  }
  if (value.starts_with(kAlsa) && value.size() > kAlsa.size()) {
    BoxProgram program;
    program.kind = BoxProgram::Kind::kAlsa;
    program.capture.device = std::string(value.substr(kAlsa.size()));
    return program;
  }
  if (value.starts_with(kPulse) && value.size() > kPulse.size()) {
    BoxProgram program;
    program.kind = BoxProgram::Kind::kPulse;
    program.capture.device = std::string(value.substr(kPulse.size()));
    program.capture.open = &OpenPulseCapture;
    program.capture.noun = "PulseAudio source";
    return program;
  }
  error = "'" + std::string(value) +
          "' is none of demo, script:FILE, raw:FILE, alsa:DEVICE, pulse:SOURCE, off";
  return std::nullopt;
}

}  // namespace linebox
