// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "platform/linebox/box_program.h"
#include "platform/linebox/private/script_overlaps.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_builder.h"

namespace linebox_test {
namespace {

using linebox::BoxProgram;
using linebox::Fault;
using linebox::Source;

TEST(CallScript, ReadsCallsFaultsTimesAndComments) {
  std::string error;
  auto program = linebox::ParseCallScript(
      "\xEF\xBB\xBF# eight lines, one fault\r\n"
      "\n"
      "  1.5  3  12.25  tone:440.5   # a comment after a blank\n"
      "0 8 .5 noise:4294967295\n"
      "7. 1 1 QUIET\n"
      "90 box Garbage 0.000000001\n"
      "100 box dead 2\n"
      "3 2 10 speech:7\n",
      "", error);
  ASSERT_TRUE(program) << error;
  EXPECT_EQ(program->kind, BoxProgram::Kind::kScript);
  ASSERT_EQ(program->calls.size(), 4u);
  EXPECT_EQ(program->calls[0].line, 3);
  EXPECT_EQ(program->calls[0].start_ns, 1'500'000'000);
  EXPECT_EQ(program->calls[0].duration_ns, 12'250'000'000);
  EXPECT_EQ(program->calls[0].source.kind, Source::Kind::kTone);
  EXPECT_DOUBLE_EQ(program->calls[0].source.tone_hz, 440.5);
  EXPECT_EQ(program->calls[1].duration_ns, 500'000'000);
  EXPECT_EQ(program->calls[1].source.seed, 4294967295u);
  EXPECT_EQ(program->calls[2].start_ns, 7'000'000'000);
  EXPECT_EQ(program->calls[2].source.kind, Source::Kind::kQuiet);
  EXPECT_EQ(program->calls[3].source.kind, Source::Kind::kSpeech);
  ASSERT_EQ(program->faults.size(), 2u);
  EXPECT_EQ(program->faults[0].kind, Fault::Kind::kGarbage);
  EXPECT_EQ(program->faults[0].duration_ns, 1);
  EXPECT_EQ(program->faults[1].kind, Fault::Kind::kDead);
  EXPECT_EQ(program->faults[1].start_ns, 100'000'000'000);
}

TEST(CallScript, DashTakesTheLengthOfTheWav) {
  test_support::TempFolder folder;
  folder.Write("sub/half.wav",
               test_support::AsText(test_support::BuildWav(
                   {.bits = 16, .frames = 4000, .wave = [](int, int) { return 0.0; }})));
  std::string error;
  auto program = linebox::ParseCallScript("2 5 - wav:sub/half.wav\n", folder.Path(), error);
  ASSERT_TRUE(program) << error;
  EXPECT_EQ(program->calls[0].source.LengthSamples(), 3930);
  EXPECT_EQ(program->calls[0].duration_ns, 500'000'000);
}

struct BadScript {
  const char* text;
  const char* error;
};

class RefusedScript : public ::testing::TestWithParam<BadScript> {};

TEST_P(RefusedScript, NamesTheLineAndTheFault) {
  test_support::TempFolder folder;
  folder.Write(
      "float.wav",
      test_support::AsText(test_support::BuildWav(
          {.format_tag = 3, .bits = 32, .frames = 100, .wave = [](int, int) { return 0.0; }})));
  folder.Write("junk.wav", "RIFF....JUNKnot a wave at all");
  // At 1 Hz each byte becomes 7860 on the line: half a megabyte of them would be 4 GB.
  folder.Write("slow.wav",
               test_support::AsText(test_support::BuildWav({.rate_hz = 1, .frames = 16})));
  folder.Write("3999.wav",
               test_support::AsText(test_support::BuildWav({.rate_hz = 3999, .frames = 3999})));
  std::string error;
  EXPECT_FALSE(linebox::ParseCallScript(GetParam().text, folder.Path(), error));
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, RefusedScript,
    ::testing::Values(
        BadScript{"1 1 2 quiet\n\n# fine so far\n1 2 2 quiet\n3 4 5 6 7\n6 1 1 quiet\n7 3 2 foo\n",
                  "line 5: unknown source '6 7'"},
        BadScript{"1 1 2 quiet\n7 3 2 foo\n", "line 2: unknown source 'foo'"},
        BadScript{"1 9 2 quiet\n", "line 1: line '9' is not 1..8 or box"},
        BadScript{"1 0 2 quiet\n", "line 1: line '0' is not 1..8 or box"},
        BadScript{"soon 1 2 quiet\n", "line 1: bad start time 'soon'"},
        BadScript{"-1 1 2 quiet\n", "line 1: bad start time '-1'"},
        BadScript{"1 1 2,5 quiet\n", "line 1: bad duration '2,5'"},
        BadScript{"1 1 0 quiet\n", "line 1: the call is shorter than one sample"},
        BadScript{"1 1 2\n", "line 1: expected START LINE DURATION SOURCE"},
        BadScript{"1\n", "line 1: expected START LINE DURATION SOURCE"},
        BadScript{"1 1 - tone:440\n",
                  "line 1: source 'tone:440' has no length of its own; give a duration"},
        BadScript{"1 1 2 tone:0\n", "line 1: tone '0' is not above 0 and below 3930 Hz"},
        BadScript{"1 1 2 tone:3930\n", "line 1: tone '3930' is not above 0 and below 3930 Hz"},
        BadScript{"1 1 2 noise:-4\n", "line 1: seed '-4' is not 0..4294967295"},
        BadScript{"1 1 2 wav:missing.wav\n", "line 1: cannot read WAV file 'missing.wav'"},
        BadScript{"1 1 2 wav:float.wav\n", "line 1: 'float.wav': WAV file of format 3, not PCM"},
        BadScript{"1 1 2 wav:junk.wav\n", "line 1: 'junk.wav': not a RIFF WAVE file"},
        BadScript{"1 1 2 quiet\n2 2 - wav:slow.wav\n",
                  "line 2: 'slow.wav': WAV file at 1 Hz, below 4000 Hz"},
        BadScript{"1 1 2 wav:3999.wav\n", "line 1: '3999.wav': WAV file at 3999 Hz, below 4000 Hz"},
        BadScript{"1 box melt 2\n",
                  "line 1: unknown fault 'melt' (dead, silent, stuck, garbage, filler)"},
        BadScript{"1 box dead -\n", "line 1: bad duration '-'"},
        BadScript{"1 box dead\n", "line 1: expected START box FAULT DURATION"},
        BadScript{"0 2 10 quiet\n5 3 10 quiet\n9.999 2 1 quiet\n",
                  "line 3: the call on line 2 overlaps the call of script line 1"},
        BadScript{"5 box dead 1\n0 box stuck 5.5\n",
                  "line 2: the fault overlaps the fault of script line 1"},
        // Of several overlaps the one found first in reading order counts; a call that
        // overlaps several earlier ones names the first of them in the script.
        BadScript{"0 1 100 quiet\n200 1 1 quiet\n50 1 1 quiet\n10 1 1 quiet\n",
                  "line 3: the call on line 1 overlaps the call of script line 1"},
        BadScript{"10 1 1 quiet\n0 1 1 quiet\n5 1 1 quiet\n0 1 20 quiet\n",
                  "line 4: the call on line 1 overlaps the call of script line 1"},
        BadScript{"0 box dead 5\n0 1 5 quiet\n1 box stuck 1\n2 1 1 quiet\n",
                  "line 3: the fault overlaps the fault of script line 1"},
        BadScript{"0 3 5 quiet\n9 box dead 1\n5 3 5 quiet\n9.5 3 1 quiet\n",
                  "line 4: the call on line 3 overlaps the call of script line 3"}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST(CallScript, CallsThatOnlyTouchDoNotOverlap) {
  std::string error;
  EXPECT_TRUE(linebox::ParseCallScript("0 2 10 quiet\n10 2 1 quiet\n0 box dead 1\n1 box stuck 1\n",
                                       "", error))
      << error;
}

// A day's script of many events: each is checked against the few neighbours a balanced tree
// finds, never against every earlier one, whatever order the script has.
TEST(ScriptOverlaps, ComparisonsGrowAsNLogN) {
  for (int n : {1 << 10, 1 << 16}) {
    for (bool shuffled : {false, true}) {
      std::vector<linebox::ScriptSpan> spans;
      for (int i = 0; i < n; ++i) spans.push_back({i % 9, i * int64_t{10}, i * int64_t{10} + 10});
      if (shuffled) std::shuffle(spans.begin(), spans.end(), std::mt19937(7));
      const linebox::ScriptSpan middle = spans[size_t(n / 2)];
      spans.push_back({middle.key, middle.start_ns + 5, middle.end_ns + 5});
      for (size_t i = 0; i < spans.size(); ++i) spans[i].script_line = int(i) + 1;

      int64_t comparisons = 0;
      const auto clash = linebox::FirstClash(spans, &comparisons);
      ASSERT_TRUE(clash) << n;
      EXPECT_EQ(clash->earlier_line, n / 2 + 1);
      EXPECT_EQ(clash->later_line, n + 1);
      EXPECT_LE(comparisons, int64_t(n * (3 * std::log2(n) + 8))) << n << " shuffled " << shuffled;
    }
  }
}

// Every call of a file plays the same samples: the file is read and converted once.
TEST(CallScript, CallsOfOneWavShareItsSamples) {
  test_support::TempFolder folder;
  folder.Write("a.wav", test_support::AsText(test_support::BuildWav({.frames = 800})));
  folder.Write("b.wav", test_support::AsText(test_support::BuildWav({.frames = 800})));
  std::string error;
  auto program = linebox::ParseCallScript(
      "0 1 - wav:a.wav\n0 2 - wav:b.wav\n5 1 - wav:a.wav\n9 1 1 wav:./a.wav\n", folder.Path(),
      error);
  ASSERT_TRUE(program) << error;
  const auto& calls = program->calls;
  EXPECT_EQ(calls[0].source.samples, calls[2].source.samples);
  EXPECT_EQ(calls[0].source.path, "a.wav");
  EXPECT_EQ(calls[3].source.path, "./a.wav");
  EXPECT_NE(calls[0].source.samples, calls[1].source.samples);
  EXPECT_EQ(*calls[0].source.samples, *calls[1].source.samples);
}

// Twelve hours and a sample of 4000 Hz: the file is as large as it claims, but sparse, so only
// a reader that looks at its samples pays for them.
TEST(CallScript, WavLongerThanTwelveHoursIsRefusedFromItsHeader) {
  test_support::TempFolder folder;
  constexpr int64_t kFrames = int64_t{12} * 3600 * 4000 + 1;
  const test_support::WavLayout layout{.rate_hz = 4000};
  const std::string wav = folder.Write(
      "long.wav", test_support::AsText(test_support::RiffWave(
                      {{"fmt ", test_support::FormatBody(layout)}, {"data", {}, kFrames}})));
  std::filesystem::resize_file(wav, std::filesystem::file_size(wav) + uint64_t(kFrames));
  const std::string script = folder.Write("calls.txt", "0 1 - wav:long.wav\n");
  std::string error;
  EXPECT_FALSE(linebox::ParseSetting("script:" + script, error));
  EXPECT_EQ(error,
            "script " + script + " line 1: 'long.wav': WAV file of 12.1 hours, over 12 hours");
}

// Within twelve hours on the line, but too many frames to hold while converting them.
TEST(CallScript, WavTooLargeToConvertIsRefusedFromItsHeader) {
  test_support::TempFolder folder;
  constexpr int64_t kFrames = (int64_t{1} << 28) + 1;
  const test_support::WavLayout layout{.rate_hz = 48000};
  const std::string wav = folder.Write(
      "big.wav", test_support::AsText(test_support::RiffWave(
                     {{"fmt ", test_support::FormatBody(layout)}, {"data", {}, kFrames}})));
  std::filesystem::resize_file(wav, std::filesystem::file_size(wav) + uint64_t(kFrames));
  const std::string script = folder.Write("calls.txt", "0 1 - wav:big.wav\n");
  std::string error;
  EXPECT_FALSE(linebox::ParseSetting("script:" + script, error));
  EXPECT_EQ(error, "script " + script +
                       " line 1: 'big.wav': WAV file of 268435457 frames to convert, over "
                       "268435456");
}

TEST(LineboxSetting, NamesTheKindOfBox) {
  std::string error;
  EXPECT_EQ(linebox::ParseSetting("", error)->kind, BoxProgram::Kind::kDemo);
  EXPECT_EQ(linebox::ParseSetting("demo", error)->kind, BoxProgram::Kind::kDemo);
  EXPECT_EQ(linebox::ParseSetting("off", error)->kind, BoxProgram::Kind::kOff);
  test_support::TempFolder folder;
  std::string script = folder.Write("calls.txt", "1 2 3 quiet\n");
  auto program = linebox::ParseSetting("script:" + script, error);
  ASSERT_TRUE(program) << error;
  EXPECT_EQ(program->kind, BoxProgram::Kind::kScript);
  EXPECT_EQ(program->calls.size(), 1u);
}

TEST(LineboxSetting, RefusesWithOneLineNamingTheFileAndScriptLine) {
  test_support::TempFolder folder;
  std::string script = folder.Write("calls.txt", "1 2 3 quiet\n# next\n4 5 6 foo\n");
  const std::string missing = folder / "none.txt";
  const std::pair<std::string, std::string> rows[] = {
      {"script:" + script, "script " + script + " line 3: unknown source 'foo'"},
      {"script:" + missing, "script " + missing + ": cannot read the file"},
      {"script:" + folder.Path(), "script " + folder.Path() + ": cannot read the file"},
      {"raw:" + missing, "raw " + missing + ": cannot read the file"},
      {"script:",
       "'script:' is none of demo, script:FILE, raw:FILE, alsa:DEVICE, pulse:SOURCE, off"},
      {"Demo", "'Demo' is none of demo, script:FILE, raw:FILE, alsa:DEVICE, pulse:SOURCE, off"},
  };
  for (const auto& [value, expected] : rows) {
    std::string error;
    EXPECT_FALSE(linebox::ParseSetting(value, error)) << value;
    EXPECT_EQ(error, expected);
  }
}

}  // namespace
}  // namespace linebox_test
