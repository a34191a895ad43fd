// SPDX-License-Identifier: MIT
// The call script: one event a line, `#` starts a comment.
//   START LINE DURATION SOURCE   a call; DURATION `-` is the source's own length
//   START box FAULT DURATION     a fault of the box
#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "platform/host/ascii.h"
#include "platform/linebox/box_program.h"
#include "platform/linebox/frame_format.h"
#include "platform/linebox/private/script_overlaps.h"
#include "platform/linebox/private/wav_decoder.h"

namespace linebox {
namespace {

// Keeps every time of a script, in nanoseconds, far from the limits of 64-bit sample arithmetic.
constexpr int64_t kMaxSeconds = 1'000'000;
constexpr double kNyquistHz = kSampleRateHz / 2.0;

struct ScriptLine {
  int number = 0;
  std::vector<std::string_view> words;  // the first three, then the rest of the line as one
};

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A `#` at the start of the line or after a blank begins a comment; one inside a word (a WAV's
// name) does not.
std::string_view StripComment(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || IsBlank(line[i - 1]))) return line.substr(0, i);
  }
  return line;
}

ScriptLine SplitLine(std::string_view line, int number) {
  ScriptLine result{number, {}};
  size_t at = 0;
  while (true) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size()) break;
    size_t end = at;
    if (result.words.size() < 3) {
      while (end < line.size() && !IsBlank(line[end])) ++end;
    } else {
      end = line.size();
      while (end > at && IsBlank(line[end - 1])) --end;
    }
    result.words.push_back(line.substr(at, end - at));
    at = end;
  }
  return result;
}

// Decimal seconds ("12", "0.25", "7.") as nanoseconds; digits past the ninth decimal are dropped.
std::optional<int64_t> ParseSeconds(std::string_view text) {
  size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  auto all_digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (!all_digits(whole) || !all_digits(fraction) || whole.size() > 7) return std::nullopt;
  int64_t seconds = 0;
  for (char c : whole) seconds = seconds * 10 + (c - '0');
  int64_t ns = 0;
  int64_t scale = kNsPerSecond / 10;
  for (size_t i = 0; i < fraction.size() && scale > 0; ++i, scale /= 10) {
    ns += (fraction[i] - '0') * scale;
  }
  if (seconds > kMaxSeconds || (seconds == kMaxSeconds && ns > 0)) return std::nullopt;
  return seconds * kNsPerSecond + ns;
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (code != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

class ScriptParser {
 public:
  ScriptParser(const std::string& base_dir, std::string& error)
      : base_dir_(base_dir), error_(error) {}

  bool Line(const ScriptLine& line);
  bool CheckOverlaps();
  BoxProgram Take() { return std::move(program_); }

 private:
  bool Fail(int number, const std::string& message) {
    error_ = "line " + std::to_string(number) + ": " + message;
    return false;
  }
  bool CallLine(const ScriptLine& line, int64_t start_ns);
  bool FaultLine(const ScriptLine& line, int64_t start_ns);
  bool ParseSource(const ScriptLine& line, std::string_view text, Source& source);
  bool LoadWav(const ScriptLine& line, std::string_view path, Source& source);

  const std::string& base_dir_;
  std::string& error_;
  BoxProgram program_{BoxProgram::Kind::kScript, {}, {}, 0, {}, {}};
  std::vector<ScriptSpan> spans_;  // of every call and fault, in script order
  // A file that many calls play is read and converted once, and held once.
  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> wavs_;
};

bool ScriptParser::Line(const ScriptLine& line) {
  if (line.words.size() < 2) return Fail(line.number, "expected START LINE DURATION SOURCE");
  auto start_ns = ParseSeconds(line.words[0]);
  if (!start_ns) return Fail(line.number, "bad start time " + Quoted(line.words[0]));
  if (host::SameIgnoringAsciiCase(line.words[1], "box")) return FaultLine(line, *start_ns);
  return CallLine(line, *start_ns);
}

bool ScriptParser::CallLine(const ScriptLine& line, int64_t start_ns) {
  auto number = ParseNumber<int>(line.words[1]);
  if (!number || *number < 1 || *number > kLines) {
    return Fail(line.number, "line " + Quoted(line.words[1]) + " is not 1..8 or box");
  }
  if (line.words.size() < 4) return Fail(line.number, "expected START LINE DURATION SOURCE");
  Call call;
  call.line = *number;
  call.start_ns = start_ns;
  if (!ParseSource(line, line.words[3], call.source)) return false;
  if (line.words[2] == "-") {
    auto length = call.source.LengthSamples();
    if (!length) {
      return Fail(line.number,
                  "source " + Quoted(line.words[3]) + " has no length of its own; give a duration");
    }
    call.duration_ns = SamplesDurationNs(*length);
  } else {
    auto duration_ns = ParseSeconds(line.words[2]);
    if (!duration_ns) return Fail(line.number, "bad duration " + Quoted(line.words[2]));
    call.duration_ns = *duration_ns;
  }
  if (DurationSamples(call.duration_ns) <= 0) {
    return Fail(line.number, "the call is shorter than one sample");
  }
  spans_.push_back({call.line, call.start_ns, call.start_ns + call.duration_ns, line.number});
  program_.calls.push_back(std::move(call));
  return true;
}

bool ScriptParser::FaultLine(const ScriptLine& line, int64_t start_ns) {
  static constexpr std::pair<std::string_view, Fault::Kind> kFaults[] = {
      {"dead", Fault::Kind::kDead},     {"silent", Fault::Kind::kSilent},
      {"stuck", Fault::Kind::kStuck},   {"garbage", Fault::Kind::kGarbage},
      {"filler", Fault::Kind::kFiller},
  };
  if (line.words.size() < 4) return Fail(line.number, "expected START box FAULT DURATION");
  const Fault::Kind* kind = nullptr;
  for (const auto& [name, value] : kFaults) {
    if (host::SameIgnoringAsciiCase(line.words[2], name)) kind = &value;
  }
  if (!kind) {
    return Fail(line.number, "unknown fault " + Quoted(line.words[2]) +
                                 " (dead, silent, stuck, garbage, filler)");
  }
  auto duration_ns = ParseSeconds(line.words[3]);
  if (!duration_ns || *duration_ns == 0) {
    return Fail(line.number, "bad duration " + Quoted(line.words[3]));
  }
  program_.faults.push_back(Fault{*kind, start_ns, *duration_ns});
  spans_.push_back({0, start_ns, start_ns + *duration_ns, line.number});
  return true;
}

bool ScriptParser::ParseSource(const ScriptLine& line, std::string_view text, Source& source) {
  size_t colon = text.find(':');
  std::string_view kind = text.substr(0, colon);
  std::string_view argument = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  if (host::SameIgnoringAsciiCase(kind, "quiet") && colon == std::string_view::npos) {
    source.kind = Source::Kind::kQuiet;
    return true;
  }
  if (colon != std::string_view::npos && host::SameIgnoringAsciiCase(kind, "wav")) {
    return LoadWav(line, argument, source);
  }
  if (colon != std::string_view::npos && host::SameIgnoringAsciiCase(kind, "tone")) {
    auto hz = ParseSeconds(argument);  // the same decimal form, in units of 1e-9 Hz
    source.kind = Source::Kind::kTone;
    source.tone_hz = hz ? double(*hz) / kNsPerSecond : 0;
    if (!hz || source.tone_hz <= 0 || source.tone_hz >= kNyquistHz) {
      return Fail(line.number, "tone " + Quoted(argument) + " is not above 0 and below 3930 Hz");
    }
    return true;
  }
  if (colon != std::string_view::npos &&
      (host::SameIgnoringAsciiCase(kind, "noise") || host::SameIgnoringAsciiCase(kind, "speech"))) {
    auto seed = ParseNumber<uint32_t>(argument);
    if (!seed) return Fail(line.number, "seed " + Quoted(argument) + " is not 0..4294967295");
    source.kind =
        host::SameIgnoringAsciiCase(kind, "noise") ? Source::Kind::kNoise : Source::Kind::kSpeech;
    source.seed = *seed;
    return true;
  }
  return Fail(line.number, "unknown source " + Quoted(text));
}

bool ScriptParser::LoadWav(const ScriptLine& line, std::string_view path, Source& source) {
  if (path.empty()) return Fail(line.number, "wav: needs a file");
  std::string host_path(path);
  if (host_path.front() != '/' && !base_dir_.empty()) {
    host_path = base_dir_ + (base_dir_.back() == '/' ? "" : "/") + host_path;
  }
  auto& samples = wavs_[host_path];
  if (!samples) {
    auto decoded = std::make_shared<std::vector<uint8_t>>();
    std::string why;
    switch (ReadWavForLine(host_path, *decoded, why)) {
      case WavRead::kDone:
        break;
      case WavRead::kUnreadable:
        return Fail(line.number, "cannot read WAV file " + Quoted(path));
      case WavRead::kRefused:
        return Fail(line.number, Quoted(path) + ": " + why);
    }
    samples = std::move(decoded);
  }
  source.kind = Source::Kind::kWav;
  source.path = std::string(path);
  source.samples = samples;
  return true;
}

bool ScriptParser::CheckOverlaps() {
  const std::optional<SpanClash> clash = FirstClash(spans_);
  if (!clash) return true;
  std::string what = clash->key == 0
                         ? "the fault overlaps the fault"
                         : "the call on line " + std::to_string(clash->key) + " overlaps the call";
  return Fail(clash->later_line, what + " of script line " + std::to_string(clash->earlier_line));
}

// Spans of one key that are placed never overlap, so in the order of their starts their ends
// rise too, and the ones a new span overlaps stand side by side.
struct ByKeyAndStart {
  int64_t* comparisons;
  bool operator()(const ScriptSpan& a, const ScriptSpan& b) const {
    ++*comparisons;
    return a.key != b.key ? a.key < b.key : a.start_ns < b.start_ns;
  }
};

}  // namespace

std::optional<SpanClash> FirstClash(const std::vector<ScriptSpan>& spans, int64_t* comparisons) {
  int64_t uncounted = 0;
  int64_t& counted = comparisons ? *comparisons : uncounted;
  std::set<ScriptSpan, ByKeyAndStart> placed(ByKeyAndStart{&counted});
  for (const ScriptSpan& span : spans) {
    const auto later = placed.lower_bound(span);
    auto overlapped = later;
    if (later != placed.begin()) {
      const auto before = std::prev(later);
      if (before->key == span.key && before->end_ns > span.start_ns) overlapped = before;
    }
    const ScriptSpan* first = nullptr;
    for (auto it = overlapped;
         it != placed.end() && it->key == span.key && it->start_ns < span.end_ns; ++it) {
      ++counted;
      if (!first || it->script_line < first->script_line) first = &*it;
    }
    if (first) return SpanClash{span.key, first->script_line, span.script_line};
    placed.insert(later, span);
  }
  return std::nullopt;
}

std::optional<BoxProgram> ParseCallScript(std::string_view text, const std::string& base_dir,
                                          std::string& error) {
  ScriptParser parser(base_dir, error);
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";  // what Windows editors put first
  if (text.starts_with(kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());
  int number = 0;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    ScriptLine line = SplitLine(StripComment(text.substr(at, end - at)), ++number);
    at = end + 1;
    if (line.words.empty()) continue;
    if (!parser.Line(line)) return std::nullopt;
  }
  if (!parser.CheckOverlaps()) return std::nullopt;
  return parser.Take();
}

}  // namespace linebox
