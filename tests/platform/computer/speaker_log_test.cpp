// SPDX-License-Identifier: MIT
#include "platform/computer/speaker_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "tests/support/temp_folder.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class SpeakerLogTest : public ::testing::Test {
 protected:
  void At(int64_t ns, void (*action)()) {
    machine.Schedule(ns, [action](int64_t) { action(); });
  }
  test_support::TempFolder folder;
  std::string path = folder / "speaker.log";
  pc::Machine machine;
  pc::MachineScope scope{machine};
};

TEST_F(SpeakerLogTest, OneLinePerChangeFromSoundAndNoSound) {
  computer::SpeakerLog log(machine, path);
  At(1'000'000'000, [] { pc::Sound(500); });
  At(1'500'000'000, [] { pc::Sound(500); });  // no change, no line
  At(2'250'000'000, [] { pc::Sound(1000); });
  At(3'000'000'000, [] { pc::NoSound(); });
  At(3'100'000'000, [] { pc::NoSound(); });
  At(61'001'700'000, [] { pc::Sound(440); });
  machine.RunUntil(62'000'000'000);
  EXPECT_TRUE(log.Ok());
  EXPECT_EQ(ReadFile(path), "1.000 on 500\n2.250 on 1000\n3.000 off\n61.002 on 440\n");
}

TEST_F(SpeakerLogTest, SilentProgramLeavesAnEmptyLog) {
  folder.Write("speaker.log", "from an earlier run\n");
  {
    computer::SpeakerLog log(machine, path);
    machine.RunUntil(1'000'000'000);
  }
  EXPECT_EQ(ReadFile(path), "");
  pc::Sound(800);  // the log no longer listens once it is gone
  EXPECT_EQ(ReadFile(path), "");
}

TEST_F(SpeakerLogTest, UncreatableFileIsReported) {
  computer::SpeakerLog log(machine, folder / "missing/speaker.log");
  EXPECT_FALSE(log.Ok());
  pc::Sound(800);  // and the speaker still works
}

TEST(SpeakerLogLine, RoundsTimeToMillisecondsAndPitchToWholeHertz) {
  EXPECT_EQ(computer::SpeakerLog::FormatLine(0, true, 18.2), "0.000 on 18\n");
  EXPECT_EQ(computer::SpeakerLog::FormatLine(1'234'500'000, true, 500.08), "1.235 on 500\n");
  EXPECT_EQ(computer::SpeakerLog::FormatLine(9'999'400'000, false, 0), "9.999 off\n");
  EXPECT_EQ(computer::SpeakerLog::FormatLine(3'600'000'000'000, true, 999.6), "3600.000 on 1000\n");
}

}  // namespace
