// SPDX-License-Identifier: MIT
#include "platform/host/host_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/platform/host/temp_folder.h"

namespace {

TEST(HostPathTest, EntriesAreFoundIgnoringCaseWithTheExactNameWinning) {
  testing_support::TempFolder temp;
  temp.Write("abc.1");
  temp.Write("Mixed.TXT");
  EXPECT_EQ(host::FindEntryIgnoringCase(temp.Path(), "ABC.1"), "abc.1");
  EXPECT_EQ(host::FindEntryIgnoringCase(temp.Path(), "mixed.txt"), "Mixed.TXT");
  EXPECT_EQ(host::FindEntryIgnoringCase(temp.Path(), "nothing"), std::nullopt);
  temp.Write("ABC.1");
  EXPECT_EQ(host::FindEntryIgnoringCase(temp.Path(), "ABC.1"), "ABC.1");
  EXPECT_EQ(host::FindEntryIgnoringCase(temp.Path(), "abc.1"), "abc.1");
  EXPECT_EQ(host::FindEntryIgnoringCase(temp.Path(), "Abc.1"), "ABC.1");  // first in byte order
  EXPECT_EQ(host::FindEntryIgnoringCase(temp / "missing", "x"), std::nullopt);
}

TEST(HostPathTest, ResolutionWalksEveryComponentIgnoringCase) {
  testing_support::TempFolder temp;
  temp.Write("Rec/line3/call.3", "xyz");
  temp.Write("plain");

  host::Resolution file = host::ResolveIgnoringCase(temp.Path(), {"REC", "LINE3", "CALL.3"});
  EXPECT_TRUE(file.exists);
  EXPECT_FALSE(file.is_directory);
  EXPECT_EQ(file.host_path, temp / "Rec/line3/call.3");

  host::Resolution dir = host::ResolveIgnoringCase(temp.Path(), {"rec", "Line3"});
  EXPECT_TRUE(dir.exists && dir.is_directory);

  host::Resolution fresh = host::ResolveIgnoringCase(temp.Path(), {"REC", "NEW.3"});
  EXPECT_FALSE(fresh.exists);
  EXPECT_TRUE(fresh.parent_exists);
  EXPECT_EQ(fresh.host_path, temp / "Rec/NEW.3");

  for (const std::vector<std::string>& missing_parent :
       {std::vector<std::string>{"NONE", "X"}, {"PLAIN", "X"}}) {
    host::Resolution r = host::ResolveIgnoringCase(temp.Path(), missing_parent);
    EXPECT_FALSE(r.exists);
    EXPECT_FALSE(r.parent_exists);
  }
  EXPECT_FALSE(host::ResolveIgnoringCase(temp / "gone", {"X"}).parent_exists);

  host::Resolution root = host::ResolveIgnoringCase(temp.Path(), {});
  EXPECT_TRUE(root.exists && root.is_directory);
}

void SetModified(const std::string& path, std::time_t time) {
  timespec times[2] = {{0, UTIME_OMIT}, {time, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(HostPathTest, FolderCacheListsOnceAndListsAgainWhenTheFolderChanges) {
  testing_support::TempFolder temp;
  std::string folder = temp / "calls";
  temp.Write("calls/Alpha.1");
  SetModified(folder, 978307200);  // long before the listing
  host::FolderCache cache(0);      // looks at the folder's time on every lookup
  std::string found;
  using Lookup = host::FolderCache::Lookup;
  EXPECT_EQ(cache.FindEntry(folder, "ALPHA.1", found), Lookup::kFound);
  EXPECT_EQ(found, "Alpha.1");
  EXPECT_EQ(cache.FindEntry(folder, "BETA.1", found), Lookup::kNoMatch);

  temp.Write("calls/beta.1");
  EXPECT_EQ(cache.FindEntry(folder, "BETA.1", found), Lookup::kFound);
  EXPECT_EQ(found, "beta.1");

  // A change that puts the folder's time back is not seen: the listing is what is kept.
  SetModified(folder, 978310800);
  EXPECT_EQ(cache.FindEntry(folder, "GAMMA.1", found), Lookup::kNoMatch);
  temp.Write("calls/gamma.1");
  SetModified(folder, 978310800);
  EXPECT_EQ(cache.FindEntry(folder, "GAMMA.1", found), Lookup::kNoMatch);
  EXPECT_TRUE(host::ResolveIgnoringCase(temp.Path(), {"CALLS", "GAMMA.1"}).exists);

  std::filesystem::remove_all(folder);
  EXPECT_EQ(cache.FindEntry(folder, "ALPHA.1", found), Lookup::kFolderMissing);
  host::Resolution gone = host::ResolveIgnoringCase(temp.Path(), {"CALLS", "ALPHA.1"}, &cache);
  EXPECT_FALSE(gone.parent_exists);
}

TEST(HostPathTest, FolderCacheTakesItsListingAsItStandsUntilTheRecheckOrForget) {
  testing_support::TempFolder temp;
  std::string folder = temp / "calls";
  temp.Write("calls/Alpha.1");
  SetModified(folder, 978307200);
  host::FolderCache cache(int64_t(3600) * 1'000'000'000);
  std::string found;
  using Lookup = host::FolderCache::Lookup;
  EXPECT_EQ(cache.FindEntry(folder, "ALPHA.1", found), Lookup::kFound);
  temp.Write("calls/beta.1");
  EXPECT_EQ(cache.FindEntry(folder, "BETA.1", found), Lookup::kNoMatch);
  cache.Forget();
  EXPECT_EQ(cache.FindEntry(folder, "BETA.1", found), Lookup::kFound);
  EXPECT_EQ(found, "beta.1");
}

}  // namespace
