// SPDX-License-Identifier: MIT
#include "platform/computer/settings.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <string>

#include "platform/host/dos_datetime.h"
#include "tests/support/temp_folder.h"

namespace {

using computer::LoadSettings;
using computer::ScreenMode;
using computer::Settings;
using computer::Speed;

// An environment of the test's own, so that the host's never leaks in.
class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() { env["HOME"] = folder.Path(); }
  computer::EnvironmentReader Reader() {
    return [this](const char* name) -> const char* {
      auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    };
  }
  std::optional<Settings> Load(bool stdout_is_tty = false) {
    error.clear();
    return LoadSettings(Reader(), stdout_is_tty, error);
  }
  test_support::TempFolder folder;
  std::map<std::string, std::string> env;
  std::string error;
};

TEST_F(SettingsTest, DefaultsWithNothingSet) {
  int64_t before = host::HostLocalSecondsNow();
  auto settings = Load();
  int64_t after = host::HostLocalSecondsNow();
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->drives.Folder('C'), folder / ".local/share/linerec/drive_c");
  EXPECT_EQ(settings->drives.Letters(), std::vector<char>{'C'});
  EXPECT_EQ(settings->speed, Speed::kRealtime);
  EXPECT_GE(settings->clock_start_local_seconds, before);
  EXPECT_LE(settings->clock_start_local_seconds, after);
  EXPECT_TRUE(settings->keys.entries.empty());
  EXPECT_TRUE(settings->disk_free_bytes.empty());
  EXPECT_EQ(settings->screen, ScreenMode::kNone);
  EXPECT_TRUE(settings->screen_dumps.empty());
  EXPECT_EQ(settings->speaker_log, "");
  EXPECT_EQ(settings->line_box.kind, linebox::BoxProgram::Kind::kDemo);
}

TEST_F(SettingsTest, ScreenDefaultsToTtyOnATerminal) {
  auto settings = Load(/*stdout_is_tty=*/true);
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->screen, ScreenMode::kTty);
  env["PC_SCREEN"] = "none";
  settings = Load(true);
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->screen, ScreenMode::kNone);
}

TEST_F(SettingsTest, DataHomeGivesTheDefaultDriveC) {
  env["XDG_DATA_HOME"] = folder / "data";
  auto settings = Load();
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->drives.Folder('C'), folder / "data/linerec/drive_c");
}

TEST_F(SettingsTest, EveryGoodValueIsTaken) {
  folder.Write("keys.txt", "2 5837<Enter>\n");
  env["PC_DRIVES"] = "C=" + folder.Path() + "/c;d=" + folder.Path() + "/d";
  env["PC_SPEED"] = "max";
  env["PC_CLOCK"] = "2024-02-29T23:59:58";
  env["PC_KEYS"] = "@" + folder.Path() + "/keys.txt";
  env["PC_DISK_FREE"] = "C=1048576;d=0";
  env["PC_SCREEN"] = "text";
  env["PC_SCREEN_DUMP"] = folder.Path() + "/end.txt," + folder.Path() + "/early.txt@1.5";
  env["PC_SPEAKER_LOG"] = folder.Path() + "/speaker.log";
  env["LINEBOX"] = "off";
  env["LINEREC_EXIT_CODE"] = "42";
  auto settings = Load();
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->drives.Folder('C'), folder / "c");
  EXPECT_EQ(settings->drives.Folder('D'), folder / "d");
  EXPECT_EQ(settings->speed, Speed::kMax);
  EXPECT_EQ(settings->clock_start_local_seconds,
            host::LocalSecondsFromCivil({2024, 2, 29, 23, 59, 58}));
  ASSERT_EQ(settings->keys.entries.size(), 1u);
  EXPECT_EQ(settings->keys.entries[0].keys.size(), 5u);
  EXPECT_EQ(settings->disk_free_bytes, (std::map<char, uint64_t>{{'C', 1048576}, {'D', 0}}));
  EXPECT_EQ(settings->screen, ScreenMode::kText);
  EXPECT_EQ(settings->screen_dumps,
            (std::vector<computer::ScreenDumpRequest>{{folder / "end.txt", std::nullopt},
                                                      {folder / "early.txt", 1.5}}));
  EXPECT_EQ(settings->speaker_log, folder / "speaker.log");
  EXPECT_EQ(settings->line_box.kind, linebox::BoxProgram::Kind::kOff);
  // The program sees the same environment, its own settings included.
  ASSERT_TRUE(settings->environment);
  EXPECT_STREQ(settings->environment("LINEREC_EXIT_CODE"), "42");
}

TEST_F(SettingsTest, EmptyValuesCountAsUnset) {
  for (const char* name : {"PC_DRIVES", "PC_SPEED", "PC_CLOCK", "PC_KEYS", "PC_DISK_FREE",
                           "PC_SCREEN", "PC_SCREEN_DUMP", "PC_SPEAKER_LOG", "LINEBOX"}) {
    env[name] = "";
  }
  auto settings = Load();
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->speed, Speed::kRealtime);
  EXPECT_EQ(settings->line_box.kind, linebox::BoxProgram::Kind::kDemo);
}

struct BadSetting {
  std::string name;
  std::string value;  // "{}" stands for the test's temporary folder
  std::string error;  // the start of the line
};

class SettingsFaults : public SettingsTest, public ::testing::WithParamInterface<BadSetting> {};

TEST_P(SettingsFaults, GiveOneLineStartingWithTheSettingsName) {
  std::string value = GetParam().value;
  if (size_t at = value.find("{}"); at != std::string::npos) value.replace(at, 2, folder.Path());
  env[GetParam().name] = value;
  EXPECT_FALSE(Load());
  EXPECT_EQ(error.substr(0, GetParam().error.size()), GetParam().error) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsFaults,
    ::testing::Values(
        BadSetting{"PC_DRIVES", "C", "PC_DRIVES: "},
        BadSetting{"PC_DRIVES", "C=/a;C=/b", "PC_DRIVES: "},
        BadSetting{"PC_SPEED", "fast", "PC_SPEED: expected 'realtime' or 'max', got 'fast'"},
        BadSetting{"PC_SPEED", "MAX", "PC_SPEED: expected 'realtime' or 'max', got 'MAX'"},
        BadSetting{"PC_CLOCK", "yesterday", "PC_CLOCK: expected a valid date and time"},
        BadSetting{"PC_CLOCK", "2024-13-01T00:00:00", "PC_CLOCK: expected a valid date and time"},
        BadSetting{"PC_CLOCK", "2023-02-29T12:00:00", "PC_CLOCK: expected a valid date and time"},
        BadSetting{"PC_CLOCK", "2024-01-01 12:00:00", "PC_CLOCK: expected a valid date and time"},
        BadSetting{"PC_CLOCK", "1979-12-31T23:59:59", "PC_CLOCK: DOS keeps the years 1980 to 2099"},
        BadSetting{"PC_CLOCK", "2100-01-01T00:00:00", "PC_CLOCK: DOS keeps the years 1980 to 2099"},
        BadSetting{"PC_KEYS", "1 <Foo>", "PC_KEYS: line 1: unknown key '<Foo>'"},
        BadSetting{"PC_KEYS", "1 5;soon 6", "PC_KEYS: line 2: "},
        BadSetting{"PC_KEYS", "@{}/none.txt", "PC_KEYS: cannot read"},
        BadSetting{"PC_KEYS", "@/dev/zero", "PC_KEYS: cannot read '/dev/zero': not a regular file"},
        BadSetting{"PC_SPEAKER_LOG", "/dev/full",
                   "PC_SPEAKER_LOG: '/dev/full' is not a regular file"},
        BadSetting{"PC_DISK_FREE", "C=lots", "PC_DISK_FREE: the free bytes of C"},
        BadSetting{"PC_DISK_FREE", "C=-1", "PC_DISK_FREE: the free bytes of C"},
        BadSetting{"PC_DISK_FREE", "C=99999999999999999999", "PC_DISK_FREE: the free bytes of C"},
        BadSetting{"PC_DISK_FREE", "C1000", "PC_DISK_FREE: expected LETTER=BYTES"},
        BadSetting{"PC_DISK_FREE", "CD=5", "PC_DISK_FREE: expected LETTER=BYTES"},
        BadSetting{"PC_DISK_FREE", "C=1;c=2", "PC_DISK_FREE: drive C: is given twice"},
        BadSetting{"PC_DISK_FREE", "D=5", "PC_DISK_FREE: drive D: is not in the drive map"},
        BadSetting{"PC_SCREEN", "full", "PC_SCREEN: expected 'tty', 'text' or 'none', got 'full'"},
        BadSetting{"PC_SCREEN_DUMP", "{}/a.txt@soon",
                   "PC_SCREEN_DUMP: expected FILE or FILE@SECONDS"},
        BadSetting{"PC_SCREEN_DUMP", "@5", "PC_SCREEN_DUMP: a file name is missing"},
        BadSetting{"PC_SCREEN_DUMP", "{}/a.txt,,{}/b.txt",
                   "PC_SCREEN_DUMP: a file name is missing"},
        BadSetting{"PC_SCREEN_DUMP", "{}/no/a.txt@1", "PC_SCREEN_DUMP: the folder of"},
        BadSetting{"PC_SPEAKER_LOG", "{}/no/speaker.log", "PC_SPEAKER_LOG: the folder of"},
        BadSetting{"LINEBOX", "bogus", "LINEBOX: "},
        BadSetting{"LINEBOX", "script:{}/none.txt", "LINEBOX: "}));

// What would hang the start or swallow the output: a FIFO, a folder, a key file without end.
TEST_F(SettingsTest, KeyFilesAndOutputFilesMustBeRegularFiles) {
  std::string fifo = folder / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string huge = folder / "huge.keys";
  { std::ofstream(huge) << "1 5837<Enter>\n"; }
  ASSERT_EQ(truncate(huge.c_str(), 17 << 20), 0);  // sparse: nothing is written
  const std::vector<std::array<std::string, 3>> rows = {
      {"PC_KEYS", "@" + fifo, "PC_KEYS: cannot read '" + fifo + "': not a regular file"},
      {"PC_KEYS", "@" + folder.Path(),
       "PC_KEYS: cannot read '" + folder.Path() + "': not a regular file"},
      {"PC_KEYS", "@" + huge, "PC_KEYS: '" + huge + "' is larger than 16777216 bytes"},
      {"PC_SPEAKER_LOG", folder.Path(), "PC_SPEAKER_LOG: '" + folder.Path() + "' is a folder"},
      {"PC_SPEAKER_LOG", fifo, "PC_SPEAKER_LOG: '" + fifo + "' is not a regular file"},
      {"PC_SCREEN_DUMP", fifo + "@1", "PC_SCREEN_DUMP: '" + fifo + "' is not a regular file"},
  };
  for (const auto& [name, value, line] : rows) {
    env.erase("PC_KEYS");
    env.erase("PC_SPEAKER_LOG");
    env.erase("PC_SCREEN_DUMP");
    env[name] = value;
    EXPECT_FALSE(Load()) << value;
    EXPECT_EQ(error, line);
  }
  env.erase("PC_SCREEN_DUMP");
  env["PC_SPEAKER_LOG"] = folder / "speaker.log";
  env["PC_KEYS"] = "1 5837<Enter>";
  EXPECT_TRUE(Load()) << error;
}

TEST_F(SettingsTest, NoHomeAndNoDrivesIsAFaultOfTheDriveMap) {
  env.clear();
  EXPECT_FALSE(Load());
  EXPECT_EQ(error.substr(0, 11), "PC_DRIVES: ") << error;
}

TEST_F(SettingsTest, EveryBadSettingGetsItsOwnLine) {
  env["PC_SPEED"] = "fast";
  env["PC_SCREEN"] = "full";
  env["LINEBOX"] = "bogus";
  EXPECT_FALSE(Load());
  std::vector<std::string> lines;
  for (size_t start = 0; start <= error.size();) {
    size_t end = error.find('\n', start);
    if (end == std::string::npos) end = error.size();
    lines.push_back(error.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 3u) << error;
  EXPECT_EQ(lines[0].substr(0, 10), "PC_SPEED: ");
  EXPECT_EQ(lines[1].substr(0, 11), "PC_SCREEN: ");
  EXPECT_EQ(lines[2].substr(0, 9), "LINEBOX: ");
}

// A name the host cannot take would pass for a file not made yet, and fail only once the program
// runs; one just within the host's limits is taken.
TEST_F(SettingsTest, OutputFilesWhoseNamesTheHostCannotTakeAreRefused) {
  const std::string longest_name(NAME_MAX, 'n');
  std::string long_path = folder.Path();
  while (long_path.size() < PATH_MAX) long_path += "/" + std::string(100, 'd');
  const std::vector<std::array<std::string, 3>> rows = {
      {"PC_SPEAKER_LOG", folder / (longest_name + "x"),
       "holds a name of 256 bytes; the host's file names have at most 255"},
      {"LINEREC_EVENT_LOG", folder / (longest_name + "x") + "/events.log",
       "holds a name of 256 bytes; the host's file names have at most 255"},
      {"PC_SCREEN_DUMP", long_path + "@1",
       "is " + std::to_string(long_path.size()) + " bytes long; the host's paths have at most " +
           std::to_string(PATH_MAX - 1)},
  };
  for (const auto& [name, value, reason] : rows) {
    env.erase("PC_SPEAKER_LOG");
    env.erase("LINEREC_EVENT_LOG");
    env.erase("PC_SCREEN_DUMP");
    env[name] = value;
    EXPECT_FALSE(Load()) << name;
    EXPECT_EQ(error.rfind(name + ": '", 0), 0u) << error;
    EXPECT_NE(error.find("...", name.size()), std::string::npos) << "shown by its ends: " << error;
    EXPECT_EQ(error.substr(error.size() - std::min(error.size(), reason.size())), reason);
  }
  env.erase("PC_SCREEN_DUMP");
  env["PC_SPEAKER_LOG"] = folder / longest_name;
  EXPECT_TRUE(Load()) << error;
}

TEST_F(SettingsTest, TheRecordingFailedAlarmIsOnUnlessSwitchedOff) {
  auto settings = Load();
  ASSERT_TRUE(settings) << error;
  EXPECT_TRUE(settings->alarms.recording_failed);
  env["LINEREC_ALARM_RECORDING_FAILED"] = "off";
  settings = Load();
  ASSERT_TRUE(settings) << error;
  EXPECT_FALSE(settings->alarms.recording_failed);
  env["LINEREC_ALARM_RECORDING_FAILED"] = "no";
  EXPECT_FALSE(Load());
  EXPECT_EQ(error, "LINEREC_ALARM_RECORDING_FAILED: expected 'on' or 'off', got 'no'");
}

// The environment's names as the launcher hands them over.
class SettingNames : public SettingsTest {
 protected:
  std::optional<Settings> LoadWithNames(std::vector<std::string> given) {
    names = std::move(given);
    error.clear();
    return LoadSettings(Reader(), {.names = &names}, error);
  }
  std::vector<std::string> names;
};

TEST_F(SettingNames, AMisspeltNameOfOursStopsTheStartNamingTheNearestSetting) {
  const char* environment[] = {"HOME=/home/op",
                               "LINEREC_ALARM_STUK_LINE=1h",
                               "linebox_channels=3,1",
                               "PC_SPEED=max",
                               "PCX_OTHER=1",
                               "LINEBOXES=2",
                               "LINEREC_X",
                               "LINEREC_ALARM_STUK_LINE=2h",
                               nullptr};
  const std::vector<std::string> given = computer::EnvironmentNames(environment);
  EXPECT_EQ(given.size(), 8u);
  EXPECT_FALSE(LoadWithNames(given));
  EXPECT_EQ(error,
            "LINEREC_ALARM_STUK_LINE: names no setting; the nearest is LINEREC_ALARM_STUCK_LINE\n"
            "LINEREC_X: names no setting; the nearest is LINEBOX\n"
            "linebox_channels: names no setting; the nearest is LINEBOX_CHANNELS");
  // Without the names, as the level meter reads the box's settings, nothing is checked.
  EXPECT_TRUE(Load()) << error;
}

// Every name the installed settings file offers, and those that others read from the same
// environment, are known; other names of the host are not ours to judge.
TEST_F(SettingNames, EveryNameOfTheServicesSettingsFileIsKnown) {
  std::ifstream file(std::string(LINEREC_SOURCE_DIR) + "/service/linerec.conf.in");
  ASSERT_TRUE(file);
  std::vector<std::string> offered;
  for (std::string line; std::getline(file, line);) {
    if (line.rfind('#', 0) == 0) line.erase(0, 1);
    const size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    const std::string name = line.substr(0, equals);
    if (name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") == std::string::npos) {
      offered.push_back(name);
    }
  }
  EXPECT_GE(offered.size(), 20u);
  for (const char* other :
       {"LINEREC_EXIT_CODE", "LINEREC_AUDIO", "LINEREC_ALARM_RECORDING_FAILED", "LINEREC_EVENT_LOG",
        "PC_SCREEN_DUMP", "HOME", "PATH", "XDG_DATA_HOME"}) {
    offered.push_back(other);
  }
  env["PC_DRIVES"] = "C=" + folder.Path();
  EXPECT_TRUE(LoadWithNames(offered)) << error;
}

}  // namespace
