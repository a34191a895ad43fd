// SPDX-License-Identifier: MIT
#include "platform/host/dos_attributes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "tests/support/temp_folder.h"

namespace {

using namespace host;

class DosAttributesTest : public ::testing::Test {
 protected:
  // Whether the temporary folder's file system keeps user extended attributes at all.
  bool XattrsWork() {
    std::string probe = temp.Write("probe");
    return setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  }
  test_support::TempFolder temp;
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

// A listing looks its entries up in the open folder; it must see what a look by path sees.
TEST_F(DosAttributesTest, EntryOfAnOpenFolderIsSeenAsByItsPath) {
  std::string folder = temp / "rec";
  mkdir(folder.c_str(), 0755);
  temp.Write("rec/K5F93005.1", "recorded");
  temp.Write("rec/locked.1");
  chmod((folder + "/locked.1").c_str(), 0444);
  temp.Write("rec/.dotted");
  mkdir((folder + "/K5F").c_str(), 0755);
  temp.Write("rec/system.1");
  temp.Write("rec/hidden.1");
  bool stored = StoreDosAttributes(folder + "/system.1", kDosSystem | kDosArchive) &&
                StoreDosAttributes(folder + "/hidden.1", kDosHidden);
  int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder_fd, 0);
  for (const char* name :
       {"K5F93005.1", "locked.1", ".dotted", "K5F", "system.1", "hidden.1", "missing"}) {
    SCOPED_TRACE(name);
    std::optional<DosEntryInfo> by_path = DosEntryInfoOf(folder + "/" + name);
    std::optional<DosEntryInfo> at = DosEntryInfoAt(folder_fd, folder, name);
    ASSERT_EQ(at.has_value(), by_path.has_value());
    if (!at) continue;
    EXPECT_EQ(at->attributes, by_path->attributes);
    EXPECT_EQ(at->size_bytes, by_path->size_bytes);
    EXPECT_EQ(at->modified, by_path->modified);
  }
  EXPECT_EQ(DosEntryInfoAt(folder_fd, folder, "K5F93005.1")->size_bytes, 8u);
  if (stored) {
    EXPECT_EQ(DosEntryInfoAt(folder_fd, folder, "system.1")->attributes, kDosSystem | kDosArchive);
    EXPECT_EQ(DosEntryInfoAt(folder_fd, folder, "hidden.1")->attributes, kDosHidden);
  }
  close(folder_fd);
}

}  // namespace
