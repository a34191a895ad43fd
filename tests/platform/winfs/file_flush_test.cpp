// SPDX-License-Identifier: MIT
// Storing a batch of files: each of them on the disk, nothing else of the volume waited for,
// each failure its file's own; and the names of the temporaries that stand in for a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/winfs/temporary_name.h"
#include "tests/platform/winfs/dirty_pages.h"
#include "tests/platform/winfs/winfs_fixture.h"

namespace winfs_test {
namespace {

constexpr int kFileBytes = 256 * 1024;

class FileFlushTest : public WinfsTest {
 protected:
  int Written(const std::string& name) {
    const int handle = winfs::FileCreate(name);
    EXPECT_GT(handle, 0) << name;
    const std::string data(kFileBytes, 'w');
    EXPECT_EQ(winfs::FileWrite(handle, data.data(), kFileBytes), kFileBytes);
    return handle;
  }
};

// Another program's gigabytes waiting for the disk held every batch of exports up while the
// whole volume was flushed.
TEST_F(FileFlushTest, StoresItsFilesAndLeavesAnotherProgramsDataWaiting) {
  const int first = Written("C:\\A.WAV");
  const int second = Written("C:\\B.WAV");
  MakeFile("c/other.dat", std::string(4 * kFileBytes, 'o'));
  const std::optional<uint64_t> other_before = UnwrittenPagesOf(Host("c/other.dat"));
  if (!other_before || *other_before == 0) {
    GTEST_SKIP() << "the kernel does not say what waits for the disk here";
  }
  const int flushes = file_system_.FlushesAsked();
  const std::vector<winfs::WindowsFileSystem::FlushOutcome> outcomes =
      winfs::FileFlushEach({first, second});
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0].stored && outcomes[1].stored) << outcomes[0].reason << outcomes[1].reason;
  EXPECT_EQ(file_system_.FlushesAsked() - flushes, 1) << "the batch is one request";
  EXPECT_EQ(UnwrittenPagesOf(Host("c/A.WAV")), 0u);
  EXPECT_EQ(UnwrittenPagesOf(Host("c/B.WAV")), 0u);
  EXPECT_GT(UnwrittenPagesOf(Host("c/other.dat")).value_or(0), 0u)
      << "another program's data is not the batch's to store";
  winfs::FileClose(first);
  winfs::FileClose(second);
}

// A pipe has nothing the disk could keep: its flush fails, and only its own.
TEST_F(FileFlushTest, AFileThatCannotBeStoredFailsAloneWithTheHostsReason) {
  const int before = Written("C:\\A.WAV");
  ASSERT_EQ(mkfifo(Host("c/PIPE").c_str(), 0600), 0);
  const int pipe = winfs::FileOpen("C:\\PIPE", winfs::fmOpenRead);
  ASSERT_GT(pipe, 0);
  const int after = Written("C:\\B.WAV");
  const std::vector<winfs::WindowsFileSystem::FlushOutcome> outcomes =
      winfs::FileFlushEach({before, pipe, 4000, after});
  ASSERT_EQ(outcomes.size(), 4u);
  EXPECT_TRUE(outcomes[0].stored) << outcomes[0].reason;
  EXPECT_FALSE(outcomes[1].stored);
  EXPECT_EQ(outcomes[1].reason, "Invalid argument");
  EXPECT_FALSE(outcomes[2].stored) << "a handle that was never opened";
  EXPECT_EQ(outcomes[2].reason, "Bad file descriptor");
  EXPECT_TRUE(outcomes[3].stored) << outcomes[3].reason;
  for (int handle : {before, pipe, after}) winfs::FileClose(handle);
}

TEST(TemporaryNames, SayWhatTheyStandInForAndWhoseTheyAre) {
  for (const char* last_name : {"R0.1.wav", "$$$.Wav", "a-b.c", "x"}) {
    const std::string name = winfs::TemporaryNameFor(last_name, 0x1f2e, 0x3a);
    std::optional<winfs::TemporaryNameParts> parts = winfs::ParseTemporaryName(name);
    ASSERT_TRUE(parts) << name;
    EXPECT_EQ(parts->stands_for, last_name);
    EXPECT_EQ(parts->process, 0x1f2eu);
    EXPECT_EQ(parts->serial, 0x3au);
  }
  EXPECT_EQ(winfs::TemporaryNameFor("R0.1.wav", 0x7ffffffe, 0), ".R0.1.wav.7ffffffe-0");
}

TEST(TemporaryNames, NamesThisLayerCannotHaveMadeAreNone) {
  for (const char* name :
       {".notes", ".R1.1.wav.tmp", "R0.1.wav.1f-0", ".R0.1.wav.1F-0", ".R0.1.wav.123456789-0",
        ".R0.1.wav.1f-", ".R0.1.wav.-0", "..1f-0", ".rec2wav.1f.lock", ""}) {
    EXPECT_FALSE(winfs::ParseTemporaryName(name)) << name;
  }
  EXPECT_EQ(winfs::ParseProcessNumber("7ffffffe"), 0x7ffffffeul);
  EXPECT_FALSE(winfs::ParseProcessNumber("7FFE"));
  EXPECT_FALSE(winfs::ParseProcessNumber(""));
}

}  // namespace
}  // namespace winfs_test
