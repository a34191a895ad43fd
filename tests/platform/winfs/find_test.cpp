// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdlib>
#include <ctime>

#include "platform/host/dos_datetime.h"
#include "tests/platform/winfs/winfs_fixture.h"

namespace {

using Names = std::vector<std::string>;
using winfs_test::FoundNames;

class FindTest : public winfs_test::WinfsTest {
 protected:
  FindTest() {
    for (const char* name : {"K5F93005.1", "K5F93005.3", "k5f93006.3", "NOEXT", "X.3.OLD", "A.B.3",
                             "ab", "abc", "abcd", "Readme.txt", "a.txt1"}) {
      MakeFile(std::string("c/REC/") + name, "x");
    }
    MakeDir("c/REC/K5F");
    MakeDir("c/REC/SUB.DIR");
  }
};

struct PatternRow {
  const char* pattern;
  Names found;
};

TEST_F(FindTest, WindowsPatternsFindTheirNamesInOrder) {
  const PatternRow rows[] = {
      {"*",
       {".", "..", "A.B.3", "a.txt1", "ab", "abc", "abcd", "K5F", "K5F93005.1", "K5F93005.3",
        "k5f93006.3", "NOEXT", "Readme.txt", "SUB.DIR", "X.3.OLD"}},
      {"*.*",
       {".", "..", "A.B.3", "a.txt1", "ab", "abc", "abcd", "K5F", "K5F93005.1", "K5F93005.3",
        "k5f93006.3", "NOEXT", "Readme.txt", "SUB.DIR", "X.3.OLD"}},
      {"*.", {".", "..", "ab", "abc", "abcd", "K5F", "NOEXT"}},
      {"*.3", {"A.B.3", "K5F93005.3", "k5f93006.3"}},
      {"*.1", {"K5F93005.1"}},
      {"k5f9300?.3", {"K5F93005.3", "k5f93006.3"}},
      {"a??", {"ab", "abc"}},
      {"?b*", {"ab", "abc", "abcd"}},
      {"*.txt", {"Readme.txt"}},
      {"*.TXT?", {"a.txt1", "Readme.txt"}},
      {"README.TXT", {"Readme.txt"}},
      {"x.3.*", {"X.3.OLD"}},
      {"*O*", {"NOEXT", "X.3.OLD"}},
  };
  for (const PatternRow& row : rows) {
    SCOPED_TRACE(row.pattern);
    int first = -1;
    EXPECT_EQ(FoundNames(std::string("C:\\REC\\") + row.pattern, winfs::faDirectory, &first),
              row.found);
    EXPECT_EQ(first, 0);
  }
}

TEST_F(FindTest, RootOfADriveHasNoDotEntries) {
  EXPECT_EQ(FoundNames("C:\\*.*", winfs::faDirectory, nullptr), Names{"REC"});
  winfs::SetCurrentDir("C:\\REC\\K5F");
  EXPECT_EQ(FoundNames("*", winfs::faDirectory, nullptr), (Names{".", ".."}));
  EXPECT_EQ(FoundNames("..\\..\\*", winfs::faDirectory, nullptr), Names{"REC"});
}

TEST_F(FindTest, SearchFailuresReportWhy) {
  int first = 0;
  EXPECT_EQ(FoundNames("C:\\NOWHERE\\*.*", winfs::faAnyFile, &first), Names{});
  EXPECT_EQ(first, winfs::kErrorPathNotFound);
  EXPECT_EQ(FoundNames("C:\\REC\\*.9", winfs::faAnyFile, &first), Names{});
  EXPECT_EQ(first, winfs::kErrorFileNotFound);
  EXPECT_EQ(FoundNames("C:\\REC\\SUB.*", 0, &first), Names{});
  EXPECT_EQ(first, winfs::kErrorNoMoreFiles) << "a name matched, the filter left it out";
  EXPECT_EQ(FoundNames("C:\\REC\\", winfs::faAnyFile, &first), Names{});
  EXPECT_EQ(first, winfs::kErrorFileNotFound);
  EXPECT_EQ(FoundNames("C:\\REC\\NOEXT\\*", winfs::faAnyFile, &first), Names{});
  EXPECT_EQ(first, winfs::kErrorPathNotFound) << "a file is no directory to search";
  winfs::TSearchRec record;
  ASSERT_EQ(winfs::FindFirst("C:\\REC\\*.1", 0, record), 0);
  EXPECT_EQ(winfs::FindNext(record), winfs::kErrorNoMoreFiles);
  EXPECT_EQ(winfs::FindNext(record), winfs::kErrorNoMoreFiles);
}

TEST_F(FindTest, NameWithoutWildcardsIsFoundInAnyCase) {
  winfs::TSearchRec record;
  ASSERT_EQ(winfs::FindFirst("c:\\rec\\readme.TXT", 0, record), 0);
  EXPECT_EQ(record.Name, "Readme.txt");
  EXPECT_EQ(record.Size, 1);
  EXPECT_EQ(winfs::FindNext(record), winfs::kErrorNoMoreFiles);
}

class AttributeFilterTest : public winfs_test::WinfsTest {};

TEST_F(AttributeFilterTest, SpecialEntriesAreFoundOnlyWhenAsked) {
  MakeFile("c/F/normal.1");
  MakeFile("c/F/readonly.1");
  MakeReadOnly("c/F/readonly.1");
  MakeFile("c/F/.dotted.1");
  MakeDir("c/F/dir.1");
  MakeFile("c/F/archive.1");
  MakeFile("c/F/system.1");
  MakeFile("c/F/hidden.1");
  if (!StoreAttributes("c/F/archive.1", host::kDosArchive) ||
      !StoreAttributes("c/F/system.1", host::kDosSystem) ||
      !StoreAttributes("c/F/hidden.1", host::kDosHidden)) {
    GTEST_SKIP() << "the temporary folder keeps no extended attributes";
  }
  const Names always = {"archive.1", "normal.1", "readonly.1"};
  struct Row {
    int attr;
    Names found;
  };
  const Row rows[] = {
      {0, always},
      {winfs::faReadOnly | winfs::faArchive, always},
      {winfs::faDirectory, {"archive.1", "dir.1", "normal.1", "readonly.1"}},
      {winfs::faHidden, {".dotted.1", "archive.1", "hidden.1", "normal.1", "readonly.1"}},
      {winfs::faSysFile, {"archive.1", "normal.1", "readonly.1", "system.1"}},
      {winfs::faAnyFile,
       {".dotted.1", "archive.1", "dir.1", "hidden.1", "normal.1", "readonly.1", "system.1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attr);
    EXPECT_EQ(FoundNames("C:\\F\\*.1", row.attr, nullptr), row.found);
  }
  winfs::TSearchRec record;
  ASSERT_EQ(winfs::FindFirst("C:\\F\\readonly.1", 0, record), 0);
  EXPECT_EQ(record.Attr, winfs::faReadOnly);
  ASSERT_EQ(winfs::FindFirst("C:\\F\\dir.1", winfs::faDirectory, record), 0);
  EXPECT_EQ(record.Attr, winfs::faDirectory);
  EXPECT_EQ(record.ExcludeAttr, winfs::faHidden | winfs::faSysFile | winfs::faVolumeID);
  ASSERT_EQ(winfs::FindFirst("C:\\F\\system.1", winfs::faSysFile, record), 0);
  EXPECT_EQ(record.Attr, winfs::faSysFile);
}

// Searches report local time; the zone is set here so the host's does not matter.
class SearchTimeTest : public winfs_test::WinfsTest {
 protected:
  SearchTimeTest() {
    const char* zone = std::getenv("TZ");
    saved_zone_ = zone ? zone : "";
    had_zone_ = zone != nullptr;
    setenv("TZ", "MSK-3", 1);  // three hours east of UTC, no summer time
    tzset();
  }
  ~SearchTimeTest() override {
    if (had_zone_) {
      setenv("TZ", saved_zone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  void SetModified(const std::string& relative, std::time_t utc_seconds) {
    timeval times[2] = {{utc_seconds, 0}, {utc_seconds, 0}};
    ASSERT_EQ(utimes(Host(relative).c_str(), times), 0);
  }
  std::string saved_zone_;
  bool had_zone_ = false;
};

TEST_F(SearchTimeTest, TimeIsLocalDosDateTimeInTwoSecondSteps) {
  MakeFile("c/1/K5F93005.1", std::string(1048576, 'a'));
  MakeFile("c/1/EVEN.1");
  // 2020-05-15 06:41:19 UTC is 09:41:19 in the zone above.
  SetModified("c/1/K5F93005.1", 1589524879);
  SetModified("c/1/EVEN.1", 1589524878);
  winfs::TSearchRec record;
  ASSERT_EQ(winfs::FindFirst("C:\\1\\K5F93005.1", 0, record), 0);
  EXPECT_EQ(host::UnpackDosDateTime(static_cast<uint32_t>(record.Time)),
            (host::CivilTime{2020, 5, 15, 9, 41, 18}));
  EXPECT_EQ(record.Size, 1048576);
  ASSERT_EQ(winfs::FindFirst("C:\\1\\EVEN.1", 0, record), 0);
  EXPECT_EQ(host::UnpackDosDateTime(static_cast<uint32_t>(record.Time)),
            (host::CivilTime{2020, 5, 15, 9, 41, 18}));
}

// A `?` stands for one character, whatever number of UTF-8 bytes the host spells it with.
TEST_F(FindTest, QuestionMarkStandsForOneCharacterOfAnyLength) {
  for (const char* name : {"ЯAB", "ЖЖ.1", "Я.1", "A.1", "AB.1"}) {
    MakeFile(std::string("c/RU/") + name, "x");
  }
  const PatternRow rows[] = {
      {"?AB", {"ЯAB"}},        {"Я?B", {"ЯAB"}},
      {"?.1", {"A.1", "Я.1"}}, {"??.1", {"A.1", "AB.1", "ЖЖ.1", "Я.1"}},
      {"Ж?.*", {"ЖЖ.1"}},
  };
  for (const PatternRow& row : rows) {
    SCOPED_TRACE(row.pattern);
    EXPECT_EQ(FoundNames(std::string("C:\\RU\\") + row.pattern, 0, nullptr), row.found);
  }
}

}  // namespace
