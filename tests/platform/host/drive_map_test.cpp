// SPDX-License-Identifier: MIT
#include "platform/host/drive_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/support/temp_folder.h"

namespace {

using host::DriveMap;

struct GoodSpec {
  const char* setting;
  std::vector<char> letters;
  const char* c_folder;
};

TEST(DriveMapTest, GoodSpecsMapEveryLetterGiven) {
  const GoodSpec rows[] = {
      {"C=/data/c", {'C'}, "/data/c"},
      {"c=/data/c/;d=/mnt/d", {'C', 'D'}, "/data/c"},
      {"D=/x;C=/a b/c;", {'C', 'D'}, "/a b/c"},
      {"Z=/;C=/data//c/../c2", {'C', 'Z'}, "/data/c2"},
  };
  for (const GoodSpec& row : rows) {
    SCOPED_TRACE(row.setting);
    std::string error;
    std::optional<DriveMap> map = DriveMap::Parse(row.setting, error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(map->Letters(), row.letters);
    EXPECT_EQ(map->Folder('C'), row.c_folder);
    EXPECT_EQ(map->Folder('c'), row.c_folder);
  }
}

TEST(DriveMapTest, RelativeFolderIsTakenFromTheCurrentDirectory) {
  std::string error;
  std::optional<DriveMap> map = DriveMap::Parse("E=rel/dir", error);
  ASSERT_TRUE(map) << error;
  EXPECT_EQ(map->Folder('E'), (std::filesystem::current_path() / "rel/dir").string());
}

TEST(DriveMapTest, MalformedSpecsAreRefusedSayingWhatIsWrong) {
  const std::pair<const char*, const char*> rows[] = {
      {"", "no drive given"},
      {";;", "no drive given"},
      {"C", "'C' is not LETTER=FOLDER"},
      {"C=/a;/b", "'/b' is not LETTER=FOLDER"},
      {"CD=/a", "'CD=/a': the drive must be one letter A to Z"},
      {"1=/a", "'1=/a': the drive must be one letter A to Z"},
      {"=/a", "'=/a': the drive must be one letter A to Z"},
      {"C=", "'C=': drive C has no folder"},
      {"C=/a;c=/b", "drive C is given twice"},
  };
  for (const auto& [setting, message] : rows) {
    SCOPED_TRACE(setting);
    std::string error;
    EXPECT_FALSE(DriveMap::Parse(setting, error));
    EXPECT_EQ(error.substr(0, std::string(message).size()), message);
  }
}

TEST(DriveMapTest, EnvironmentDefaultsToTheXdgDataFolder) {
  std::map<std::string, const char*> env;
  auto getenv = [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second;
  };
  std::string error;
  env = {{"HOME", "/home/op"}};
  EXPECT_EQ(DriveMap::FromEnvironment(getenv, error)->Folder('C'),
            "/home/op/.local/share/linerec/drive_c");
  env = {{"HOME", "/home/op"}, {"XDG_DATA_HOME", "/xdg"}};
  EXPECT_EQ(DriveMap::FromEnvironment(getenv, error)->Folder('C'), "/xdg/linerec/drive_c");
  env = {{"HOME", "/home/op"}, {"XDG_DATA_HOME", "relative"}};
  EXPECT_EQ(DriveMap::FromEnvironment(getenv, error)->Folder('C'),
            "/home/op/.local/share/linerec/drive_c");
  env = {{"HOME", "/home/op"}, {"PC_DRIVES", "D=/d"}};
  EXPECT_EQ(DriveMap::FromEnvironment(getenv, error)->Letters(), std::vector<char>{'D'});
  env = {{"PC_DRIVES", "D"}};
  EXPECT_FALSE(DriveMap::FromEnvironment(getenv, error));
  EXPECT_EQ(error, "'D' is not LETTER=FOLDER");
  env = {};
  EXPECT_FALSE(DriveMap::FromEnvironment(getenv, error));
}

TEST(DriveMapTest, PrepareMakesTheFolderOnFirstUseAndFailsForUnmappedDrives) {
  test_support::TempFolder temp;
  DriveMap map;
  map.Map('C', temp / "a/b/drive_c");
  map.Map('D', temp.Write("plain_file") + "/sub");
  EXPECT_TRUE(map.Prepare('c'));
  EXPECT_TRUE(std::filesystem::is_directory(temp / "a/b/drive_c"));
  EXPECT_TRUE(map.Prepare('C'));
  EXPECT_FALSE(map.Prepare('D'));
  EXPECT_FALSE(map.Prepare('E'));
  EXPECT_EQ(map.Folder('E'), "");
}

}  // namespace
