// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "tests/platform/winfs/winfs_fixture.h"

namespace {

// A host path as drive Z: names it.
std::string OnZ(std::string host_path) {
  for (char& ch : host_path) ch = ch == '/' ? '\\' : ch;
  return "Z:" + host_path;
}

class PathTest : public winfs_test::WinfsTest {
 protected:
  PathTest() {
    MakeDir("c/REC/1");
    MakeDir("d/dd");
    MakeFile("c/REC/1/K5F93005.1");
  }
};

TEST_F(PathTest, StartsInTheHostDirectoryOnTheDriveThatHoldsItMostClosely) {
  EXPECT_EQ(winfs::GetCurrentDir(), "C:\\");
  host::DriveMap nested;
  nested.Map('C', Host("c"));
  nested.Map('E', Host("c/REC"));
  EXPECT_EQ(winfs::WindowsFileSystem(nested, Host("c/REC/1")).GetCurrentDir(), "E:\\1");
  EXPECT_EQ(winfs::WindowsFileSystem(nested, Host("c")).GetCurrentDir(), "C:\\");
  EXPECT_EQ(winfs::WindowsFileSystem(nested, Host("d/dd")).GetCurrentDir(), OnZ(Host("d/dd")));
  EXPECT_EQ(winfs::WindowsFileSystem(nested, "/").GetCurrentDir(), "Z:\\");
  EXPECT_EQ(file_system_.Drives(), (std::vector<char>{'C', 'D', 'Z'}));
}

TEST_F(PathTest, ExpandFileNameFollowsEachDrivesCurrentDirectory) {
  ASSERT_TRUE(winfs::SetCurrentDir("C:\\REC"));
  struct Row {
    const char* name;
    const char* full;
  };
  const Row rows[] = {
      {".", "C:\\REC"},
      {"..", "C:\\"},
      {"..\\..\\..", "C:\\"},
      {"1", "C:\\REC\\1"},
      {"1\\K5F93005.1", "C:\\REC\\1\\K5F93005.1"},
      {"\\X", "C:\\X"},
      {"D:", "D:\\"},
      {"d:x", "d:\\x"},
      {"C:\\a\\..\\b\\.\\c", "C:\\b\\c"},
      {"C:/a//b/", "C:\\a\\b\\"},
      {"C:\\", "C:\\"},
      {"abc.", "C:\\REC\\abc"},
      {"K5F.OLD", "C:\\REC\\K5F.OLD"},
      {"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(winfs::ExpandFileName(row.name), row.full) << row.name;
  ASSERT_TRUE(winfs::SetCurrentDir("D:\\dd"));
  EXPECT_EQ(winfs::ExpandFileName("C:x"), "C:\\REC\\x") << "C: keeps its own current directory";
  EXPECT_EQ(winfs::ExpandFileName("x"), "D:\\dd\\x");
  EXPECT_EQ(winfs::GetCurrentDir(), "D:\\dd");
}

TEST_F(PathTest, SetCurrentDirAcceptsAnyCaseAndRefusesWhatIsNoDirectory) {
  EXPECT_TRUE(winfs::SetCurrentDir("c:\\rec\\1"));
  EXPECT_EQ(winfs::GetCurrentDir(), "c:\\rec\\1");
  EXPECT_EQ(winfs::ExpandFileNameCase("c:\\rec\\1\\k5f93005.1"), "C:\\REC\\1\\K5F93005.1");
  struct Row {
    const char* name;
    int error;
  };
  const Row rows[] = {
      {"C:\\REC\\2", winfs::kErrorFileNotFound},
      {"C:\\NO\\2", winfs::kErrorPathNotFound},
      {"C:\\REC\\1\\K5F93005.1", winfs::kErrorDirectoryName},
      {"Q:\\", winfs::kErrorPathNotFound},
      {"C:\\RE?", winfs::kErrorInvalidName},
  };
  for (const Row& row : rows) {
    EXPECT_FALSE(winfs::SetCurrentDir(row.name)) << row.name;
    EXPECT_EQ(winfs::GetLastError(), row.error) << row.name;
  }
  EXPECT_EQ(winfs::GetCurrentDir(), "c:\\rec\\1");
  try {
    winfs::ChDir("C:\\NO\\2");
    ADD_FAILURE() << "ChDir into nothing raised nothing";
  } catch (const winfs::EInOutError& error) {
    EXPECT_EQ(error.ErrorCode, 3);
    EXPECT_STREQ(error.what(), "Path not found");
  }
}

TEST_F(PathTest, DriveZIsTheHostsRoot) {
  EXPECT_TRUE(winfs::FileExists(OnZ(Host("c/REC/1/K5F93005.1"))));
  EXPECT_TRUE(winfs::DirectoryExists("Z:\\"));
  EXPECT_EQ(file_system_.Resolve("z:\\" + OnZ(Host("c")).substr(3))->host_path, Host("c"));
}

TEST_F(PathTest, ExistenceTestsAndDeleteIgnoreCase) {
  EXPECT_TRUE(winfs::FileExists("C:\\rec\\1\\k5f93005.1"));
  EXPECT_FALSE(winfs::FileExists("C:\\REC\\1")) << "a directory is not a file";
  EXPECT_TRUE(winfs::DirectoryExists("c:\\Rec\\1"));
  EXPECT_FALSE(winfs::DirectoryExists("C:\\REC\\1\\K5F93005.1"));
  EXPECT_FALSE(winfs::FileExists(""));
  EXPECT_FALSE(winfs::FileExists("C:\\REC\\1\\*.1"));
  EXPECT_EQ(winfs::FileGetAttr("C:\\REC"), winfs::faDirectory);
  EXPECT_EQ(winfs::FileGetAttr("C:\\REC\\none"), -1);

  EXPECT_TRUE(winfs::DeleteFile("c:\\REC\\1\\k5f93005.1"));
  EXPECT_FALSE(std::filesystem::exists(Host("c/REC/1/K5F93005.1")));
  EXPECT_FALSE(winfs::DeleteFile("C:\\REC\\1\\K5F93005.1"));
  EXPECT_EQ(winfs::GetLastError(), winfs::kErrorFileNotFound);
  EXPECT_FALSE(winfs::DeleteFile("C:\\REC\\1"));
  EXPECT_EQ(winfs::GetLastError(), winfs::kErrorAccessDenied);
  MakeFile("c/REC/locked.ini");
  MakeReadOnly("c/REC/locked.ini");
  EXPECT_FALSE(winfs::DeleteFile("C:\\REC\\LOCKED.INI"));
  EXPECT_EQ(winfs::GetLastError(), winfs::kErrorAccessDenied);
  EXPECT_TRUE(std::filesystem::exists(Host("c/REC/locked.ini")));
}

TEST_F(PathTest, CreateDirKeepsTheCaseGiven) {
  EXPECT_TRUE(winfs::CreateDir("C:\\rec\\New"));
  EXPECT_TRUE(std::filesystem::is_directory(Host("c/REC/New")));
  EXPECT_FALSE(winfs::CreateDir("C:\\REC\\NEW"));
  EXPECT_FALSE(winfs::CreateDir("C:\\NO\\NEW"));
  EXPECT_EQ(winfs::GetLastError(), winfs::kErrorPathNotFound);
}

TEST(SelectionTest, FreeFunctionsNeedASelectedFileSystem) {
  EXPECT_THROW(winfs::GetCurrentDir(), std::logic_error);
}

}  // namespace
