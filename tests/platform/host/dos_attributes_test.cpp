// SPDX-License-Identifier: MIT
#include "platform/host/dos_attributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "tests/platform/host/temp_folder.h"

namespace {

using namespace host;

class DosAttributesTest : public ::testing::Test {
 protected:
  // Whether the temporary folder's file system keeps user extended attributes at all.
  bool XattrsWork() {
    std::string probe = temp.Write("probe");
    return setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  }
  testing_support::TempFolder temp;
};

TEST_F(DosAttributesTest, ModeTypeAndNameGiveReadOnlyDirectoryAndHidden) {
  std::string plain = temp.Write("plain.txt");
  std::string locked = temp.Write("locked.txt");
  chmod(locked.c_str(), 0444);
  std::string dotted = temp.Write(".hidden");
  std::string folder = temp / "sub";
  mkdir(folder.c_str(), 0755);
  EXPECT_EQ(DosAttributesOf(plain), 0);
  EXPECT_EQ(DosAttributesOf(locked), kDosReadOnly);
  EXPECT_EQ(DosAttributesOf(dotted), kDosHidden);
  EXPECT_EQ(DosAttributesOf(folder), kDosDirectory);
  EXPECT_EQ(DosAttributesOf(temp / "missing"), std::nullopt);
}

TEST_F(DosAttributesTest, StoredAttributeGivesArchiveSystemAndHiddenInSambasForm) {
  if (!XattrsWork()) GTEST_SKIP() << "no user extended attributes on this file system";
  const std::pair<std::string, uint8_t> rows[] = {
      {"0x20", kDosArchive},
      {"0x26", kDosArchive | kDosSystem | kDosHidden},
      {"0x21", kDosArchive},  // read-only follows the mode, not the stored bits
      {std::string("0x4\0\x03\x00garbage", 13), kDosSystem},
      {"junk", 0},
      {"0x", 0},
  };
  std::string path = temp.Write("file");
  for (const auto& [value, expected] : rows) {
    SCOPED_TRACE(value);
    ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0), 0);
    EXPECT_EQ(DosAttributesOf(path), expected);
  }
}

TEST_F(DosAttributesTest, StoringSetsTheModeAndTheAttributeThatIsReadBack) {
  std::string path = temp.Write("file");
  bool stored = StoreDosAttributes(path, kDosReadOnly | kDosArchive);
  struct stat st;
  stat(path.c_str(), &st);
  EXPECT_FALSE(st.st_mode & S_IWUSR);
  if (!stored) GTEST_SKIP() << "no user extended attributes on this file system";
  char value[16] = {};
  getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  EXPECT_STREQ(value, "0x21");
  EXPECT_EQ(DosAttributesOf(path), kDosReadOnly | kDosArchive);
  EXPECT_TRUE(StoreDosAttributes(path, kDosHidden));
  EXPECT_EQ(DosAttributesOf(path), kDosHidden);
  EXPECT_FALSE(StoreDosAttributes(temp / "missing", kDosArchive));
}

}  // namespace
