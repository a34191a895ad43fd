// SPDX-License-Identifier: MIT
#include "viewer/rec2wav.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/viewer/voice_fixture.h"

namespace viewer_test {
namespace {

using Bytes = std::vector<uint8_t>;

// The exports are checked against the player's own temporary file elsewhere; here every kind
// goes through the command with its exact expected result.
class Rec2WavCommand : public VoiceFixture {
 protected:
  int Run(std::vector<std::string> arguments) {
    errors_.str("");
    return viewer::Rec2Wav(arguments, errors_);
  }
  static Bytes Signed(const viewer::KindSignature& signature, Bytes rest) {
    Bytes file(signature.begin(), signature.end());
    file.insert(file.end(), rest.begin(), rest.end());
    return file;
  }
  std::ostringstream errors_;
};

TEST_F(Rec2WavCommand, ConvertsEveryDecodableKindAsThePlayerDoes) {
  Bytes wav = WavOf({1, 2, 3});
  wav[24] = 0x44;  // another sample rate: copied as it is
  Bytes raw = {5, 6, 7, 8, 9};
  using viewer::StoreCount, viewer::StoreSample;
  struct Row {
    const char* name;
    Bytes file;
    Bytes expected;
  } rows[] = {
      {"A.WAV", wav, wav},
      {"RAW.1", raw, WavOf(raw)},
      {"SHORT.1", {1}, WavOf({1})},
      {"SUB.1", Signed(viewer::kSubstitutedSignature, {StoreSample(9), StoreSample(200)}),
       WavOf({9, 200})},
      {"COUNT.1", Signed(viewer::kCountCodedSignature, {StoreSample(3), StoreCount(3)}),
       WavOf({3, 3, 3})},
      {"REC.1", RecorderFile({RunOf(3), 0x40, 0x42, RunOf(5)}), WavOf({0x40, 0x40, 0x40, 0x42})},
      {"EMPTY.1", RecorderFile({}), WavOf({})},
      {"PLAIN.1", Signed(viewer::kRunLengthPlainSignature, {RunOf(2), 0x10, RunOf(0), 0x12}),
       WavOf({0x10, 0x10})},
  };
  for (const Row& row : rows) WriteBytes(StartFolder() / "in" / row.name, row.file);
  std::vector<std::string> arguments = {"-o", (StartFolder() / "out").string()};
  fs::create_directories(StartFolder() / "out");
  for (const Row& row : rows) arguments.push_back((StartFolder() / "in" / row.name).string());
  ASSERT_EQ(Run(arguments), 0) << errors_.str();
  for (const Row& row : rows) {
    EXPECT_EQ(ReadBytes(StartFolder() / "out" / (std::string(row.name) + ".wav")), row.expected)
        << row.name;
  }
}

TEST_F(Rec2WavCommand, ReportsEachFailingFileAndGoesOn) {
  WriteBytes(StartFolder() / "K7.1",
             Bytes(viewer::kUndecodableSignature.begin(), viewer::kUndecodableSignature.end()));
  WriteBytes(StartFolder() / "GOOD.1", RecorderFile({0x80}));
  EXPECT_EQ(Run({"MISSING.1", "K7.1", "GOOD.1"}), 1);
  std::string text = errors_.str();
  EXPECT_NE(text.find("rec2wav: MISSING.1: cannot open"), std::string::npos) << text;
  EXPECT_NE(text.find("rec2wav: K7.1: a recording of kind 7"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_FALSE(fs::exists(StartFolder() / "K7.1.wav"));
  EXPECT_EQ(ReadBytes(StartFolder() / "GOOD.1.wav"), WavOf({0x80}));
}

TEST_F(Rec2WavCommand, RefusesABadCommandLine) {
  EXPECT_EQ(Run({}), 2);
  EXPECT_EQ(Run({"-o"}), 2);
  EXPECT_EQ(Run({"-x", "A.1"}), 2);
  EXPECT_NE(errors_.str().find("usage: rec2wav"), std::string::npos);
}

}  // namespace
}  // namespace viewer_test
