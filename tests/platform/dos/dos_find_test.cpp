// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/host/dos_attributes.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

using testing_support::DosTest;

std::vector<std::string> FindAll(const std::string& pattern, uint8_t attr, int* first_error) {
  std::vector<std::string> names;
  dos::SearchRec rec;
  int error = dos::FindFirst(pattern, attr, rec);
  if (first_error) *first_error = error;
  while (error == dos::kOk) {
    names.push_back(rec.name);
    error = dos::FindNext(rec);
  }
  EXPECT_EQ(error, dos::kNoMoreFiles) << pattern;
  return names;
}

class DosFindTest : public DosTest {
 protected:
  DosFindTest() {
    for (const char* name : {"REC.1", "REC.2", "README", "NOTES.TXT", "lower.1", "RO.TXT",
                             "longfilename.txt", "a.b.c", "sp ace", "ab+c", "x.", "ЖУРНАЛ.TXT"}) {
      temp.Write(std::string("c/DATA/") + name, "12345");
    }
    chmod(HostC("DATA/RO.TXT").c_str(), 0444);
    std::filesystem::create_directories(HostC("DATA/SUB"));
    xattrs = XattrsWork();
    temp.Write("c/ATTR/HID.SYS");
    temp.Write("c/ATTR/ARC.1");
    host::StoreDosAttributes(HostC("ATTR/HID.SYS"), host::kDosHidden | host::kDosSystem);
    host::StoreDosAttributes(HostC("ATTR/ARC.1"), host::kDosArchive);
  }
  bool xattrs = false;
};

using Names = std::vector<std::string>;

TEST_F(DosFindTest, PatternsAndAttributesSelectAsDosDoes) {
  const std::string kRussian = "\x86\x93\x90\x8D\x80\x8B.TXT";  // ЖУРНАЛ in code page 866
  struct Row {
    const char* pattern;
    uint8_t attr;
    Names names;
  };
  const Row rows[] = {
      {"C:\\DATA\\*.*",
       0,
       {"LOWER.1", "NOTES.TXT", "README", "REC.1", "REC.2", "RO.TXT", kRussian}},
      {"c:\\data\\*.*",
       dos::kAttrDirectory,
       {".", "..", "LOWER.1", "NOTES.TXT", "README", "REC.1", "REC.2", "RO.TXT", "SUB", kRussian}},
      {"C:\\DATA\\*", 0, {"README"}},
      {"C:\\DATA\\*", dos::kAttrDirectory, {".", "..", "README", "SUB"}},
      {"C:\\DATA\\REC.?", 0, {"REC.1", "REC.2"}},
      {"C:\\DATA\\R*.*", 0, {"README", "REC.1", "REC.2", "RO.TXT"}},
      {"C:\\DATA\\?EC.1", 0, {"REC.1"}},
      {"C:\\DATA\\RE??????.*", 0, {"README", "REC.1", "REC.2"}},
      {"C:\\DATA\\*X.TXT", 0, {"NOTES.TXT", "RO.TXT", kRussian}},  // '*' ends the field
      {"C:\\DATA\\rec.1", 0, {"REC.1"}},
      {"C:\\DATA\\LOWER.1", 0, {"LOWER.1"}},
      {"C:\\DATA\\*.TXT", dos::kAttrAnyFile, {"NOTES.TXT", "RO.TXT", kRussian}},
      {"C:\\DATA\\SUB", 0, {}},
      {"C:\\DATA\\SUB", dos::kAttrDirectory, {"SUB"}},
      {"C:\\DATA\\*.*", dos::kAttrVolumeId, {}},
      {"C:\\DATA\\LONGFILENAME.TXT", 0, {}},
      {"C:\\*.*", dos::kAttrDirectory, {"ATTR", "DATA"}},
      {"C:\\DATA\\SUB\\*.*", dos::kAttrDirectory, {".", ".."}},
      {"C:\\DATA\\SUB\\*.*", 0, {}},
  };
  for (const Row& row : rows) {
    int first = 0;
    EXPECT_EQ(FindAll(row.pattern, row.attr, &first), row.names) << row.pattern;
    EXPECT_EQ(first, row.names.empty() ? dos::kNoMoreFiles : dos::kOk) << row.pattern;
  }
  if (!xattrs) GTEST_SKIP() << "no user extended attributes on this file system";
  EXPECT_EQ(FindAll("C:\\ATTR\\*.*", 0, nullptr), Names{"ARC.1"});
  EXPECT_EQ(FindAll("C:\\ATTR\\*.*", dos::kAttrHidden, nullptr), Names{"ARC.1"});
  EXPECT_EQ(FindAll("C:\\ATTR\\*.*", dos::kAttrSystem, nullptr), Names{"ARC.1"});
  EXPECT_EQ(FindAll("C:\\ATTR\\*.*", dos::kAttrHidden | dos::kAttrSystem, nullptr),
            (Names{"ARC.1", "HID.SYS"}));
  dos::SearchRec rec;
  ASSERT_EQ(dos::FindFirst("C:\\ATTR\\HID.SYS", dos::kAttrAnyFile, rec), dos::kOk);
  EXPECT_EQ(rec.attr, dos::kAttrHidden | dos::kAttrSystem);
}

TEST_F(DosFindTest, EntriesCarryAttributesSizeAndTheFileTime) {
  uint16_t handle;
  ASSERT_EQ(dos::CreateFile("C:\\DATA\\NEW.1", handle), dos::kOk);
  ASSERT_EQ(dos::WriteFile(handle, "abcdefg", 7), dos::kOk);
  ASSERT_EQ(dos::CloseFile(handle), dos::kOk);
  dos::SearchRec rec;
  ASSERT_EQ(dos::FindFirst("C:\\DATA\\NEW.1", dos::kAttrAnyFile, rec), dos::kOk);
  EXPECT_STREQ(rec.name, "NEW.1");
  EXPECT_EQ(rec.size, 7u);
  EXPECT_EQ(rec.attr, xattrs ? dos::kAttrArchive : 0);
  EXPECT_EQ(host::UnpackDosDateTime(rec.time), (host::CivilTime{2005, 3, 7, 9, 4, 4}));
  ASSERT_EQ(dos::FindFirst("C:\\DATA\\RO.TXT", 0, rec), dos::kOk);
  EXPECT_EQ(rec.attr, dos::kAttrReadOnly);
  EXPECT_EQ(rec.size, 5u);
  ASSERT_EQ(dos::FindFirst("C:\\DATA\\SUB", dos::kAttrDirectory, rec), dos::kOk);
  EXPECT_EQ(rec.attr, dos::kAttrDirectory);
  EXPECT_EQ(rec.size, 0u);
}

TEST_F(DosFindTest, ErrorsSayWhetherThePathOrTheFileIsMissing) {
  dos::SearchRec rec;
  const std::pair<const char*, int> rows[] = {
      {"C:\\NONE\\*.*", dos::kPathNotFound}, {"C:\\DATA\\REC.1\\*.*", dos::kPathNotFound},
      {"Q:\\*.*", dos::kPathNotFound},       {"C:\\DATA\\", dos::kPathNotFound},
      {"C:\\DATA\\A+B", dos::kFileNotFound}, {"C:\\DATA\\NONE.*", dos::kNoMoreFiles},
      {"C:\\DATA\\NONE", dos::kNoMoreFiles},
  };
  for (const auto& [pattern, expected] : rows) {
    EXPECT_EQ(dos::FindFirst(pattern, dos::kAttrAnyFile, rec), expected) << pattern;
    EXPECT_EQ(dos::FindNext(rec), dos::kNoMoreFiles) << pattern;
  }
}

TEST_F(DosFindTest, AbandonedSearchesLeaveNothingBehindAndCopiedRecordsGoOn) {
  dos::SearchRec rec;
  for (int pass = 0; pass < 100; ++pass) {
    ASSERT_EQ(dos::FindFirst("C:\\DATA\\*.*", 0, rec), dos::kOk);
  }
  EXPECT_EQ(Kernel().SearchesKept(), 1u);
  ASSERT_EQ(dos::FindFirst("C:\\DATA\\REC.1", 0, rec), dos::kOk);
  EXPECT_EQ(Kernel().SearchesKept(), 0u);

  std::vector<dos::SearchRec> many(100);
  for (dos::SearchRec& each : many) ASSERT_EQ(dos::FindFirst("C:\\DATA\\*.*", 0, each), dos::kOk);
  EXPECT_LE(Kernel().SearchesKept(), 32u);
  ASSERT_EQ(dos::FindNext(many.back()), dos::kOk);
  EXPECT_STREQ(many.back().name, "NOTES.TXT");

  ASSERT_EQ(dos::FindFirst("C:\\DATA\\REC.?", 0, rec), dos::kOk);
  dos::SearchRec copy = rec;
  ASSERT_EQ(dos::FindNext(copy), dos::kOk);
  EXPECT_STREQ(copy.name, "REC.2");
  EXPECT_EQ(dos::FindNext(copy), dos::kNoMoreFiles);
  EXPECT_EQ(dos::FindNext(rec), dos::kNoMoreFiles);
}

}  // namespace
