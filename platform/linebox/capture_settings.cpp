// SPDX-License-Identifier: MIT
#include "platform/linebox/capture_settings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/linebox/frame_format.h"

namespace linebox {
namespace {

// Any capture interface a recorder would use has fewer; the bound keeps a typo from asking the
// device for a thousand.
constexpr int kMostChannels = 64;

std::vector<std::string_view> Items(std::string_view text) {
  std::vector<std::string_view> items;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string_view item =
        text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    items.push_back(item);
    if (comma == std::string_view::npos) return items;
    start = comma + 1;
  }
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::optional<double> Decimal(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [stop, fault] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (text.empty() || fault != std::errc() || stop != end) return std::nullopt;
  return value;
}

// One value for every line, or one per line.
template <typename T>
bool PerLine(const std::vector<T>& values, T fallback, int lines, const char* setting,
             std::vector<T>& out, std::string& error) {
  if (values.size() > 1 && int(values.size()) != lines) {
    error = std::string(setting) + " has " + std::to_string(values.size()) + " values for " +
            std::to_string(lines) + " lines: give one for all, or one per line";
    return false;
  }
  out.assign(size_t(lines), values.empty() ? fallback : values.front());
  if (values.size() > 1) out = values;
  return true;
}

// As the setting would give it: "0", "-3.5".
std::string Decimals(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string OpenFault(const CaptureSettings& capture, const std::string& reason, int mapped) {
  return capture.noun + " " + Quoted(capture.device) + " " + reason +
         (mapped > 0 ? " (LINEBOX_CHANNELS maps channel " + std::to_string(mapped) + ")" : "");
}

}  // namespace

bool ParseChannelMap(std::string_view text, std::vector<int>& channels, std::string& error) {
  std::vector<int> map;
  for (std::string_view item : Items(text)) {
    int channel = 0;
    auto [stop, fault] = std::from_chars(item.data(), item.data() + item.size(), channel);
    if (item.empty() || fault != std::errc() || stop != item.data() + item.size() || channel < 1 ||
        channel > kMostChannels) {
      error = "expected capture channels 1.." + std::to_string(kMostChannels) +
              " for lines 1, 2 ... as '1,2,3', got " + Quoted(item) + " in " + Quoted(text);
      return false;
    }
    map.push_back(channel);
  }
  if (map.size() > size_t(kLines)) {
    error = "maps " + std::to_string(map.size()) + " lines; the box has " + std::to_string(kLines);
    return false;
  }
  channels = std::move(map);
  return true;
}

bool ParseLineValues(std::string_view text, double lowest, double highest,
                     std::vector<double>& values, std::string& error) {
  std::vector<double> parsed;
  for (std::string_view item : Items(text)) {
    std::optional<double> value = Decimal(item);
    if (!value || *value < lowest || *value > highest) {
      error = "expected numbers from " + std::to_string(int(lowest)) + " to " +
              std::to_string(int(highest)) + ", one for all lines or one per line, got " +
              Quoted(item) + " in " + Quoted(text);
      return false;
    }
    parsed.push_back(*value);
  }
  if (parsed.size() > size_t(kLines)) {
    error = "has " + std::to_string(parsed.size()) + " values; the box has " +
            std::to_string(kLines) + " lines";
    return false;
  }
  values = std::move(parsed);
  return true;
}

bool ParseSwitches(std::string_view text, std::vector<bool>& values, std::string& error) {
  std::vector<bool> parsed;
  for (std::string_view item : Items(text)) {
    if (item != "on" && item != "off") {
      error = "expected on or off, one for all lines or one per line, got " + Quoted(item) +
              " in " + Quoted(text);
      return false;
    }
    parsed.push_back(item == "on");
  }
  if (parsed.size() > size_t(kLines)) {
    error = "has " + std::to_string(parsed.size()) + " values; the box has " +
            std::to_string(kLines) + " lines";
    return false;
  }
  values = std::move(parsed);
  return true;
}

CaptureOpener OpenerOf(const CaptureSettings& capture) {
  return capture.open ? capture.open : CaptureOpener(&OpenAlsaCapture);
}

int MappedChannels(const CaptureSettings& capture) {
  return capture.channels.empty()
             ? 0
             : *std::max_element(capture.channels.begin(), capture.channels.end());
}

bool ResolveLines(CaptureSettings& capture, int device_channels, std::string& error) {
  std::vector<int> channels = capture.channels;
  if (channels.empty()) {
    for (int c = 1; c <= std::min(device_channels, kLines); ++c) channels.push_back(c);
  }
  const int lines = int(channels.size());
  std::vector<double> threshold, attack, hold, gain;
  std::vector<bool> agc;
  const VoxSettings defaults;
  if (!PerLine(capture.threshold_dbfs, defaults.threshold_dbfs, lines, "LINEBOX_VOX_DBFS",
               threshold, error) ||
      !PerLine(capture.attack_s, defaults.attack_s, lines, "LINEBOX_VOX_ATTACK", attack, error) ||
      !PerLine(capture.hold_s, defaults.hold_s, lines, "LINEBOX_VOX_HOLD", hold, error) ||
      !PerLine(capture.gain_db, 0.0, lines, "LINEBOX_GAIN_DB", gain, error) ||
      !PerLine(capture.agc, false, lines, "LINEBOX_AGC", agc, error)) {
    return false;
  }
  for (int i = 0; i < lines; ++i) {
    if (agc[size_t(i)] && gain[size_t(i)] <= 0) {
      error = "LINEBOX_AGC is on for line " + std::to_string(i + 1) +
              ", whose LINEBOX_GAIN_DB is " + Decimals(gain[size_t(i)]) +
              ": with the AGC on, LINEBOX_GAIN_DB is the most it may amplify (as 30)";
      return false;
    }
  }
  capture.device_channels = device_channels;
  capture.lines.clear();
  for (int i = 0; i < lines; ++i) {
    CaptureLine& line = capture.lines.emplace_back();
    line.channel = channels[size_t(i)] - 1;
    line.vox = {threshold[size_t(i)], attack[size_t(i)], hold[size_t(i)]};
    line.gain_db = gain[size_t(i)];
    line.agc = agc[size_t(i)];
  }
  return true;
}

bool ResolveCapture(CaptureSettings& capture, std::string& error) {
  const int mapped = MappedChannels(capture);
  std::string reason;
  std::unique_ptr<CaptureDevice> device = OpenerOf(capture)(capture.device, mapped, reason);
  if (!device) {
    error = OpenFault(capture, reason, mapped);
    return false;
  }
  return ResolveLines(capture, device->Channels(), error);
}

bool ResolveCaptureOrWait(CaptureSettings& capture, std::string& error) {
  const int mapped = MappedChannels(capture);
  const CaptureOpener open = OpenerOf(capture);
  std::string reason;
  std::unique_ptr<CaptureDevice> device = open(capture.device, mapped, reason);
  if (device) return ResolveLines(capture, device->Channels(), error);
  // Opened for as many channels as it has, a device that is there shows that the map asked for
  // more than it has: that is the map's fault, and waiting would not mend it.
  std::string ignored;
  if (mapped > 0 && open(capture.device, 0, ignored)) {
    error = OpenFault(capture, reason, mapped);
    return false;
  }
  capture.lines.clear();
  if (capture.channels.empty()) return true;  // the lines are as many as the device's channels
  CaptureSettings checked = capture;
  return ResolveLines(checked, mapped, error);
}

}  // namespace linebox
