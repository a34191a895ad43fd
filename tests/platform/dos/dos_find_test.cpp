// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/host/dos_attributes.h"
#include "platform/host/host_path.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

using dos_test::DosTest;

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

// What the recorder's marker search sees of a change someone else makes to the marker or its
// folder: the search runs on every pass of its main loop and must notice by the second pass.
struct MarkerChange {
  const char* what;
  std::function<void()> make;
  int result;  // of the search once the change is seen
  uint8_t attr;
  uint32_t size;
};

TEST_F(DosFindTest, TheMarkerSearchSeesOutsideChangesWithinTwoPasses) {
  const std::string marker = HostC("MARK/11$$.DAT");
  auto set_dos_attrib = [&](const char* value) {
    setxattr(marker.c_str(), "user.DOSATTRIB", value, strlen(value), 0);
  };
  std::vector<MarkerChange> changes = {
      {"created", [&] { temp.Write("c/MARK/11$$.DAT", "abc"); }, dos::kOk, 0, 3},
      {"created in lower case", [&] { temp.Write("c/MARK/11$$.dat", "ab"); }, dos::kOk, 0, 2},
      {"deleted", [&] { unlink(marker.c_str()); }, dos::kNoMoreFiles, 0, 0},
      {"made read-only", [&] { chmod(marker.c_str(), 0444); }, dos::kOk, dos::kAttrReadOnly, 5},
      {"rewritten", [&] { temp.Write("c/MARK/11$$.DAT", "abcdefgh"); }, dos::kOk, 0, 8},
      {"folder renamed", [&] { rename(HostC("MARK").c_str(), HostC("GONE").c_str()); },
       dos::kPathNotFound, 0, 0},
  };
  if (xattrs) {
    changes.push_back({"given attributes", [&] { set_dos_attrib("0x26"); }, dos::kOk,
                       dos::kAttrHidden | dos::kAttrSystem | dos::kAttrArchive, 5});
  }
  for (const MarkerChange& change : changes) {
    SCOPED_TRACE(change.what);
    std::filesystem::remove_all(HostC("MARK"));
    std::filesystem::remove_all(HostC("GONE"));
    std::filesystem::create_directories(HostC("MARK"));
    bool starts_present = std::string(change.what).rfind("created", 0) != 0;
    if (starts_present) temp.Write("c/MARK/11$$.DAT", "12345");
    // A folder that has stood for a while, as the recorder's drive has.
    timespec old_times[2] = {{978307200, 0}, {978307200, 0}};
    utimensat(AT_FDCWD, HostC("MARK").c_str(), old_times, 0);
    dos::SearchRec rec;
    for (int pass = 0; pass < 3; ++pass) {
      ASSERT_EQ(dos::FindFirst("C:\\MARK\\11$$.DAT", dos::kAttrAnyFile, rec),
                starts_present ? dos::kOk : dos::kNoMoreFiles);
    }
    change.make();
    dos::FindFirst("C:\\MARK\\11$$.DAT", dos::kAttrAnyFile, rec);
    std::memset(&rec, 0, sizeof rec);
    ASSERT_EQ(dos::FindFirst("C:\\MARK\\11$$.DAT", dos::kAttrAnyFile, rec), change.result);
    if (change.result != dos::kOk) continue;
    EXPECT_STREQ(rec.name, "11$$.DAT");
    EXPECT_EQ(rec.attr, change.attr);
    EXPECT_EQ(rec.size, change.size);
  }
}

// The answer to an exact name, asked twice so that the second may come from what the kernel
// remembers, against the same name found by a pattern, which always reads the folder.
void ExpectExactAnswersAsAPatternDoes(const std::string& dir, const char* what) {
  SCOPED_TRACE(what);
  dos::SearchRec exact, pattern;
  int first = dos::FindFirst(dir + "11$$.DAT", dos::kAttrAnyFile, exact);
  int again = dos::FindFirst(dir + "11$$.DAT", dos::kAttrAnyFile, exact);
  int listed = dos::FindFirst(dir + "11$$.DA?", dos::kAttrAnyFile, pattern);
  EXPECT_EQ(first, listed);
  ASSERT_EQ(again, listed);
  if (listed != dos::kOk) return;
  EXPECT_STREQ(exact.name, pattern.name);
  EXPECT_EQ(exact.attr, pattern.attr);
  EXPECT_EQ(exact.size, pattern.size);
  EXPECT_EQ(exact.time, pattern.time);
}

TEST_F(DosFindTest, AnExactSearchFollowsEveryChangeTheKernelMakes) {
  std::filesystem::create_directories(HostC("OWN/A"));
  temp.Write("c/OWN/B/11$$.DAT", "xy");
  ASSERT_EQ(dos::ChangeDir("C:\\OWN\\A"), dos::kOk);
  uint16_t handle = 0;
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"nothing there", [] {}},
      {"created", [&] { ASSERT_EQ(dos::CreateFile("11$$.DAT", handle), dos::kOk); }},
      {"written", [&] { ASSERT_EQ(dos::WriteFile(handle, "abc", 3), dos::kOk); }},
      {"closed later",
       [&] {
         RunFor(5);
         ASSERT_EQ(dos::CloseFile(handle), dos::kOk);
       }},
      {"made read-only",
       [] { ASSERT_EQ(dos::SetFileAttr("11$$.DAT", dos::kAttrReadOnly), dos::kOk); }},
      {"made writable", [] { ASSERT_EQ(dos::SetFileAttr("11$$.DAT", 0), dos::kOk); }},
      {"erased", [] { ASSERT_EQ(dos::EraseFile("11$$.DAT"), dos::kOk); }},
      {"a directory made", [] { ASSERT_EQ(dos::MakeDir("11$$.DAT"), dos::kOk); }},
      {"another current directory", [] { ASSERT_EQ(dos::ChangeDir("..\\B"), dos::kOk); }},
  };
  for (const auto& [what, step] : steps) {
    step();
    ExpectExactAnswersAsAPatternDoes("", what);
  }
}

// A folder above the one searched is replaced: nothing is told of the folder searched, whose
// path now leads elsewhere. The answer holds no longer than the folder cache trusts its look.
TEST_F(DosFindTest, AnExactSearchSeesItsFolderReplacedFromAbove) {
  temp.Write("c/UP/DOWN/11$$.DAT", "12345");
  ExpectExactAnswersAsAPatternDoes("C:\\UP\\DOWN\\", "before");
  ASSERT_EQ(rename(HostC("UP").c_str(), HostC("OLD").c_str()), 0);
  temp.Write("c/UP/DOWN/11$$.DAT", "abc");
  usleep(useconds_t(2 * host::FolderCache::kRecheckAfterNs / 1000));
  ExpectExactAnswersAsAPatternDoes("C:\\UP\\DOWN\\", "after");
  dos::SearchRec rec;
  ASSERT_EQ(dos::FindFirst("C:\\UP\\DOWN\\11$$.DAT", dos::kAttrAnyFile, rec), dos::kOk);
  EXPECT_EQ(rec.size, 3u);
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
