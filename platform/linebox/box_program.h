// SPDX-License-Identifier: MIT
// What the line box does, as the LINEBOX setting describes it: the built-in demonstration, a call
// script, a replay of raw frames, the lines of a capture device, or no box at all. Everything a
// program can get wrong (a bad line of a script, a WAV that cannot be read) is found here, before
// the machine is built.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linebox/capture_settings.h"

namespace linebox {

struct Source {
  enum class Kind {
    kWav,     // a recording, already converted to the line's 7860 Hz, 8-bit unsigned samples
    kTone,    // a sine around 128
    kNoise,   // pseudo-random bytes from a seed
    kQuiet,   // off-hook without speech: constant 128
    kSpeech,  // speech-like vowels in syllables with short pauses, from a seed
  };
  Kind kind = Kind::kQuiet;
  std::string path;                                     // kWav, as written in the script
  std::shared_ptr<const std::vector<uint8_t>> samples;  // kWav
  double tone_hz = 0;                                   // kTone
  uint32_t seed = 0;                                    // kNoise, kSpeech

  // Samples the source has of its own; nothing for sources that go on for ever.
  std::optional<int64_t> LengthSamples() const;
};

struct Call {
  int line = 1;  // 1..8, as the lines are numbered on the box
  int64_t start_ns = 0;
  int64_t duration_ns = 0;
  Source source;
};

struct Fault {
  enum class Kind {
    kDead,     // no interrupts, status bit 3 stands still
    kSilent,   // no interrupts, status bit 3 still changes
    kStuck,    // status bit 3 stands still, frames go on
    kGarbage,  // interrupts whose bytes hold no sync pattern
    kFiller,   // the sync pattern, then filler bytes only
  };
  Kind kind = Kind::kDead;
  int64_t start_ns = 0;
  int64_t duration_ns = 0;
};

struct BoxProgram {
  enum class Kind { kDemo, kScript, kRaw, kAlsa, kPulse, kOff };
  Kind kind = Kind::kDemo;
  // Times are of the emulated clock from power-on. Calls of one line do not overlap, nor do faults.
  std::vector<Call> calls;
  std::vector<Fault> faults;
  // The calls and faults start again every `cycle_ns` (the demonstration); 0: they happen once.
  int64_t cycle_ns = 0;
  // kRaw: the byte stream, one 228-byte record per interrupt; the last record may be shorter.
  std::vector<uint8_t> raw;
  // kAlsa: the device and its lines' settings; kPulse: the sound server's source (`device`) and
  // its lines' settings, with OpenPulseCapture as the opener.
  CaptureSettings capture;
};

// The LINEBOX value: `demo` (also the empty value), `script:FILE`, `raw:FILE`, `alsa:DEVICE`,
// `pulse:SOURCE` or `off`. On a fault returns nothing and leaves one line in `error` (without the
// setting's name), naming the file and the script line where there is one. An ALSA device or a
// sound server's source is only named here: ResolveCapture checks it with the settings of its
// lines.
std::optional<BoxProgram> ParseSetting(std::string_view value, std::string& error);

// A call script's text; relative WAV paths are taken from `base_dir` (the script's folder, "" for
// the current one). A script with any error is refused whole; `error` then starts with the
// script line: "line 7: unknown source 'foo'".
std::optional<BoxProgram> ParseCallScript(std::string_view text, const std::string& base_dir,
                                          std::string& error);

// The built-in demonstration: a three-minute cycle of speech-like calls on several lines.
BoxProgram DemoProgram();

}  // namespace linebox
