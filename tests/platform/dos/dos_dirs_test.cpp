// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/dos/dos_fixture.h"

namespace {

using dos_test::DosTest;

class DosDirsTest : public DosTest {
 protected:
  std::string Dir(uint8_t drive = 0) {
    std::string path;
    EXPECT_EQ(dos::GetCurrentDir(drive, path), dos::kOk);
    return path;
  }
};

TEST_F(DosDirsTest, EachDriveKeepsItsDirectoryAndChDirWithALetterSwitchesDrive) {
  EXPECT_EQ(dos::GetCurrentDrive(), 2);
  EXPECT_EQ(Dir(), "C:\\");
  ASSERT_EQ(dos::MakeDir("C:\\1"), dos::kOk);
  ASSERT_EQ(dos::MakeDir("c:\\1\\sub"), dos::kOk);
  EXPECT_TRUE(std::filesystem::is_directory(HostC("1/SUB")));
  ASSERT_EQ(dos::ChangeDir("C:\\1\\SUB"), dos::kOk);
  EXPECT_EQ(Dir(), "C:\\1\\SUB");
  ASSERT_EQ(dos::ChangeDir(".."), dos::kOk);
  EXPECT_EQ(Dir(), "C:\\1");

  ASSERT_EQ(dos::ChangeDir("D:\\"), dos::kOk);
  EXPECT_EQ(dos::GetCurrentDrive(), 3);
  EXPECT_EQ(Dir(3), "C:\\1");
  ASSERT_EQ(dos::MakeDir("x"), dos::kOk);
  ASSERT_EQ(dos::ChangeDir("X"), dos::kOk);
  EXPECT_EQ(Dir(), "D:\\X");
  EXPECT_TRUE(std::filesystem::is_directory(temp / "d/X"));

  ASSERT_EQ(dos::ChangeDir("C:"), dos::kOk);
  EXPECT_EQ(dos::GetCurrentDrive(), 2);
  EXPECT_EQ(Dir(), "C:\\1");
  EXPECT_EQ(Dir(4), "D:\\X");
  uint16_t handle;
  ASSERT_EQ(dos::CreateFile("SUB\\.\\..\\REL.1", handle), dos::kOk);
  EXPECT_TRUE(HostExists(HostC("1/REL.1")));
  ASSERT_EQ(dos::CreateFile("D:REL.2", handle), dos::kOk);
  EXPECT_TRUE(HostExists(temp / "d/X/REL.2"));
}

TEST_F(DosDirsTest, DirectoriesAreFoundIgnoringCaseAndNamedInCapitals) {
  std::filesystem::create_directories(HostC("Calls/line1"));
  ASSERT_EQ(dos::ChangeDir("C:\\CALLS\\LINE1"), dos::kOk);
  EXPECT_EQ(Dir(), "C:\\CALLS\\LINE1");
  EXPECT_EQ(dos::MakeDir("C:\\calls"), dos::kAccessDenied);
}

TEST_F(DosDirsTest, FailuresLeaveTheDirectoryAndGiveDosErrors) {
  ASSERT_EQ(dos::MakeDir("C:\\1"), dos::kOk);
  ASSERT_EQ(dos::ChangeDir("C:\\1"), dos::kOk);
  const std::pair<const char*, int> change[] = {
      {"", dos::kPathNotFound},          {"C:\\NONE", dos::kPathNotFound},
      {"Q:\\", dos::kInvalidDrive},      {"\\..", dos::kPathNotFound},
      {"C:\\1\\\\", dos::kPathNotFound}, {"C:\\A*", dos::kPathNotFound},
  };
  for (const auto& [path, expected] : change) {
    EXPECT_EQ(dos::ChangeDir(path), expected) << path;
    EXPECT_EQ(Dir(), "C:\\1") << path;
  }
  const std::pair<const char*, int> make[] = {
      {"C:\\1", dos::kAccessDenied},
      {"C:\\NONE\\X", dos::kPathNotFound},
      {"Q:\\X", dos::kPathNotFound},
      {"C:\\BAD+NAME", dos::kPathNotFound},
  };
  for (const auto& [path, expected] : make) EXPECT_EQ(dos::MakeDir(path), expected) << path;
  std::string path;
  EXPECT_EQ(dos::GetCurrentDir(17, path), dos::kInvalidDrive);
  EXPECT_EQ(dos::GetCurrentDir(27, path), dos::kInvalidDrive);
  // As ChDir does it, the drive is selected before its directory turns out to be missing.
  EXPECT_EQ(dos::ChangeDir("D:\\NONE"), dos::kPathNotFound);
  EXPECT_EQ(dos::GetCurrentDrive(), 3);
  EXPECT_EQ(Dir(), "D:\\");
}

TEST_F(DosDirsTest, DriveFoldersAreMadeOnFirstUse) {
  Boot([this](dos::KernelOptions& options) { options.drives.Map('E', temp / "later/e"); });
  EXPECT_FALSE(HostExists(temp / "later"));
  ASSERT_EQ(dos::MakeDir("E:\\NEW"), dos::kOk);
  EXPECT_TRUE(std::filesystem::is_directory(temp / "later/e/NEW"));
}

// A drive's folder taken away under the running program: making a directory on the drive makes
// the folder again first, and each folder made is told.
TEST_F(DosDirsTest, DriveFolderTakenAwayIsMadeAgainByTheNextMakeDir) {
  std::vector<std::string> made;
  Boot([&](dos::KernelOptions& options) {
    options.file_observer = [&](const dos::FileNotice& notice) {
      if (notice.kind == dos::FileNotice::Kind::kFolderMade) made.emplace_back(notice.dos_path);
    };
  });
  ASSERT_EQ(dos::MakeDir("C:\\3"), dos::kOk);
  std::filesystem::remove_all(temp / "c");
  uint16_t handle = 0;
  EXPECT_EQ(dos::CreateFile("C:\\3\\A.3", handle), dos::kPathNotFound);
  ASSERT_EQ(dos::MakeDir("C:\\3"), dos::kOk);
  ASSERT_EQ(dos::CreateFile("C:\\3\\A.3", handle), dos::kOk);
  EXPECT_EQ(dos::CloseFile(handle), dos::kOk);
  EXPECT_TRUE(HostExists(temp / "c/3/A.3"));
  EXPECT_EQ(made, (std::vector<std::string>{"C:\\3", "C:\\", "C:\\3"}));
}

}  // namespace
