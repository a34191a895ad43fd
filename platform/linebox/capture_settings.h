// SPDX-License-Identifier: MIT
// LINEBOX=alsa:DEVICE and the settings of its lines. Each LINEBOX_* value is checked as text by
// itself; ResolveCapture then opens the device once, before anything starts, to see that it
// captures the channels mapped at a rate the box can use, and works out every line's settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linebox/capture_device.h"
#include "platform/linebox/vox.h"

namespace linebox {

struct CaptureLine {
  int channel = 0;  // of the device, from 0
  VoxSettings vox;
  // The line's fixed gain; with `agc`, the most the automatic gain may give.
  double gain_db = 0;
  bool agc = false;
};

struct CaptureSettings {
  std::string device;
  // What the device is called in a reason: "ALSA device", "PulseAudio source".
  std::string noun = "ALSA device";
  // As set; empty lists take the defaults. A list of one value is for every line.
  std::vector<int> channels;  // LINEBOX_CHANNELS: line i takes channel channels[i] (from 1)
  std::vector<double> threshold_dbfs;  // LINEBOX_VOX_DBFS
  std::vector<double> attack_s;        // LINEBOX_VOX_ATTACK
  std::vector<double> hold_s;          // LINEBOX_VOX_HOLD
  std::vector<double> gain_db;         // LINEBOX_GAIN_DB
  std::vector<bool> agc;               // LINEBOX_AGC
  // nullptr: OpenAlsaCapture.
  CaptureOpener open;
  // Filled in by ResolveCapture: line 1 first. Empty while the device is awaited.
  std::vector<CaptureLine> lines;
  int device_channels = 0;
};

// LINEBOX_CHANNELS: "1,2,3,4" gives line 1 channel 1 ..., one to eight channels from 1 up.
bool ParseChannelMap(std::string_view text, std::vector<int>& channels, std::string& error);

// A list of one to eight decimals between `lowest` and `highest`, as LINEBOX_VOX_DBFS,
// LINEBOX_VOX_ATTACK, LINEBOX_VOX_HOLD and LINEBOX_GAIN_DB take them.
bool ParseLineValues(std::string_view text, double lowest, double highest,
                     std::vector<double>& values, std::string& error);

// LINEBOX_AGC: "on" or "off", one for all lines or one per line.
bool ParseSwitches(std::string_view text, std::vector<bool>& values, std::string& error);

inline constexpr double kLowestThresholdDbfs = -90;
inline constexpr double kLongestAttackS = 2;
inline constexpr double kLongestHoldS = 60;
inline constexpr double kLargestGainDb = 40;

// Opens and closes the device, fills in `lines` and `device_channels`. On a fault `error` says
// which setting and why, as one line.
bool ResolveCapture(CaptureSettings& capture, std::string& error);

// As ResolveCapture, for a box that waits for its device: one that cannot be opened now (not
// plugged in yet, held by another program) is no fault. The settings are then checked as far as
// they go without it and `lines` stays empty, for the box to resolve once the device opens. A
// device that opens for as many channels as it has, but not for those mapped, is a fault still.
bool ResolveCaptureOrWait(CaptureSettings& capture, std::string& error);

// Fills in `lines` and `device_channels` for a device of `device_channels` channels; false with
// the setting that does not fit it in `error`.
bool ResolveLines(CaptureSettings& capture, int device_channels, std::string& error);

// The highest capture channel the lines are mapped to (from 1), 0 with no map.
int MappedChannels(const CaptureSettings& capture);

// The opener the settings name: the ALSA one unless a test gave another.
CaptureOpener OpenerOf(const CaptureSettings& capture);

}  // namespace linebox
