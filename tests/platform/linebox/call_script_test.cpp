// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/linebox/box_program.h"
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
        BadScript{"1 box melt 2\n",
                  "line 1: unknown fault 'melt' (dead, silent, stuck, garbage, filler)"},
        BadScript{"1 box dead -\n", "line 1: bad duration '-'"},
        BadScript{"1 box dead\n", "line 1: expected START box FAULT DURATION"},
        BadScript{"0 2 10 quiet\n5 3 10 quiet\n9.999 2 1 quiet\n",
                  "line 3: the call on line 2 overlaps the call of script line 1"},
        BadScript{"5 box dead 1\n0 box stuck 5.5\n",
                  "line 2: the fault overlaps the fault of script line 1"}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST(CallScript, CallsThatOnlyTouchDoNotOverlap) {
  std::string error;
  EXPECT_TRUE(linebox::ParseCallScript("0 2 10 quiet\n10 2 1 quiet\n0 box dead 1\n1 box stuck 1\n",
                                       "", error))
      << error;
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
      {"script:", "'script:' is none of demo, script:FILE, raw:FILE, alsa:DEVICE, off"},
      {"Demo", "'Demo' is none of demo, script:FILE, raw:FILE, alsa:DEVICE, off"},
  };
  for (const auto& [value, expected] : rows) {
    std::string error;
    EXPECT_FALSE(linebox::ParseSetting(value, error)) << value;
    EXPECT_EQ(error, expected);
  }
}

}  // namespace
}  // namespace linebox_test
