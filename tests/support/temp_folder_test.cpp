// SPDX-License-Identifier: MIT
// The temporary folder every test and benchmark works in: where it is made, that two are never
// one, and that it goes with everything a test left in it, locked up or not.
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// TMPDIR as a test sets it, put back as it was when the test ends.
class TmpdirSetting {
 public:
  explicit TmpdirSetting(const char* value) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    if (value) {
      setenv("TMPDIR", value, 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  ~TmpdirSetting() {
    if (old_) {
      setenv("TMPDIR", old_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  TmpdirSetting(const TmpdirSetting&) = delete;
  TmpdirSetting& operator=(const TmpdirSetting&) = delete;

 private:
  std::optional<std::string> old_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TempFolder, EachIsAnEmptyFolderOfItsOwnInTmpdirAndGoesWithTheObject) {
  test_support::TempFolder outer;
  TmpdirSetting tmpdir(outer.Path().c_str());
  std::string first_path, second_path;
  {
    test_support::TempFolder first, second;
    first_path = first.Path();
    second_path = second.Path();
    EXPECT_NE(first_path, second_path);
    for (const std::string& path : {first_path, second_path}) {
      EXPECT_EQ(fs::path(path).parent_path(), fs::path(outer.Path()));
      ASSERT_TRUE(fs::is_directory(path));
      EXPECT_TRUE(fs::is_empty(path));
      // mkdtemp's folders are the owner's alone, whatever the umask.
      EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_all);
    }
  }
  EXPECT_FALSE(fs::exists(first_path));
  EXPECT_FALSE(fs::exists(second_path));
  EXPECT_TRUE(fs::is_empty(outer.Path()));
}

TEST(TempFolder, WithoutTmpdirItIsMadeInTmp) {
  for (const char* setting : {static_cast<const char*>(nullptr), ""}) {
    TmpdirSetting tmpdir(setting);
    test_support::TempFolder folder;
    EXPECT_EQ(fs::path(folder.Path()).parent_path(), fs::path("/tmp"))
        << (setting ? "TMPDIR empty" : "TMPDIR unset");
  }
}

TEST(TempFolder, NoFolderToMakeItInIsAnErrorNotTheRootFolder) {
  test_support::TempFolder outer;
  TmpdirSetting tmpdir((outer / "missing").c_str());
  EXPECT_THROW(test_support::TempFolder(), std::runtime_error);
}

TEST(TempFolder, WriteMakesTheFoldersOnTheWayAndKeepsEveryByte) {
  test_support::TempFolder folder;
  EXPECT_EQ(folder / "a/b.txt", folder.Path() + "/a/b.txt");
  const std::string bytes("line\r\n\0\xff end", 12);
  const struct {
    const char* relative;
    std::string content;
  } rows[] = {{"top.bin", bytes}, {"one/two/three/deep.bin", bytes}, {"empty/nothing", ""}};
  for (const auto& row : rows) {
    std::string path = folder.Write(row.relative, row.content);
    EXPECT_EQ(path, folder / row.relative);
    EXPECT_EQ(ReadFile(path), row.content) << row.relative;
    EXPECT_EQ(fs::file_size(path), row.content.size()) << row.relative;
  }
}

// A test may lock its files and folders away to make the code under test fail; the folder goes
// all the same, and a link out of it is removed without touching what it points to.
TEST(TempFolder, GoesWithWhatATestLockedUpAndLeavesWhatALinkPointsTo) {
  test_support::TempFolder outside;
  const std::string kept = outside.Write("kept.txt", "stays");
  chmod(outside.Path().c_str(), 0500);
  std::string path;
  {
    test_support::TempFolder folder;
    path = folder.Path();
    folder.Write("shut/inner/file.txt", "x");
    folder.Write("read_only/file.txt", "x");
    folder.Write("locked_file.txt", "x");
    fs::create_directory_symlink(outside.Path(), folder / "link");
    chmod((folder / "shut/inner").c_str(), 0);
    chmod((folder / "shut").c_str(), 0);
    chmod((folder / "read_only").c_str(), 0500);
    chmod((folder / "locked_file.txt").c_str(), 0);
    chmod(path.c_str(), 0500);
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(ReadFile(kept), "stays");
  EXPECT_EQ(fs::status(outside.Path()).permissions(), fs::perms(0500))
      << "the folder a link pointed to was opened up";
}

TEST(TempFolder, KeptFolderStaysWithItsFilesWhenTheObjectGoes) {
  test_support::TempFolder outer;
  TmpdirSetting tmpdir(outer.Path().c_str());
  std::string file;
  {
    test_support::TempFolder folder;
    file = folder.Write("recording.1", "kept");
    folder.Keep();
  }
  EXPECT_EQ(ReadFile(file), "kept");
}

}  // namespace
