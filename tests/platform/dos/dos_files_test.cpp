// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/dos_attributes.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

using dos_test::DosTest;

class DosFilesTest : public DosTest {
 protected:
  DosFilesTest() {
    std::filesystem::create_directories(HostC("REC"));
    std::filesystem::create_directories(temp / "d");
  }
  int Write(uint16_t handle, const std::string& bytes) {
    return dos::WriteFile(handle, bytes.data(), uint16_t(bytes.size()));
  }
};

TEST_F(DosFilesTest, CreatedNamesAreStoredInCapitalsCutTo83) {
  const std::pair<const char*, const char*> rows[] = {
      {"c:\\rec\\call.1", "REC/CALL.1"},
      {"C:/Rec/LongerName.text", "REC/LONGERNA.TEX"},
      {"\\11$$.dat", "11$$.DAT"},
      {"rec\\x", "REC/X"},
  };
  for (const auto& [path, host_name] : rows) {
    SCOPED_TRACE(path);
    uint16_t handle = 0;
    ASSERT_EQ(dos::CreateFile(path, handle), dos::kOk);
    EXPECT_GE(handle, 5);
    EXPECT_EQ(dos::CloseFile(handle), dos::kOk);
    EXPECT_TRUE(HostExists(HostC(host_name)));
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(HostC("REC")), {}), 3);
}

TEST_F(DosFilesTest, CreateReplacesAnExistingFileWhateverItsCaseWithJustTheArchiveBit) {
  std::string old = temp.Write("c/REC/old.1", "previous content");
  bool xattrs = XattrsWork() && host::StoreDosAttributes(old, host::kDosHidden);
  uint16_t handle;
  ASSERT_EQ(dos::CreateFile("C:\\REC\\OLD.1", handle), dos::kOk);
  EXPECT_EQ(Write(handle, "new"), dos::kOk);
  EXPECT_EQ(dos::CloseFile(handle), dos::kOk);
  EXPECT_EQ(HostSize(old), 3);
  EXPECT_FALSE(HostExists(HostC("REC/OLD.1")));
  if (xattrs) {
    EXPECT_EQ(host::DosAttributesOf(old), host::kDosArchive);
  }
}

// DOS writes a file's time into its directory entry when it makes the entry and when it closes
// the file; in between the host file has the time the host gives a write.
TEST_F(DosFilesTest, CreateAndCloseStampTheEmulatedClockInTwoSecondStepsWritesAppendOnly) {
  // The clock starts at 09:04:05.
  uint16_t handle;
  ASSERT_EQ(dos::CreateFile("C:\\REC\\T.1", handle), dos::kOk);
  std::string path = HostC("REC/T.1");
  EXPECT_EQ(HostModified(path), (host::CivilTime{2005, 3, 7, 9, 4, 4}));
  RunFor(3);
  std::time_t before_writes = std::time(nullptr);
  ASSERT_EQ(Write(handle, "abc"), dos::kOk);
  RunFor(61);
  ASSERT_EQ(Write(handle, "de"), dos::kOk);
  struct stat written {};
  ASSERT_EQ(stat(path.c_str(), &written), 0);
  EXPECT_GE(written.st_mtime, before_writes);
  EXPECT_LE(written.st_mtime, std::time(nullptr));
  RunFor(1);
  ASSERT_EQ(dos::CloseFile(handle), dos::kOk);
  EXPECT_EQ(HostModified(path), (host::CivilTime{2005, 3, 7, 9, 5, 10}));
  EXPECT_EQ(HostSize(path), 5);
}

TEST_F(DosFilesTest, ErrorsAreTheNumbersDosGives) {
  temp.Write("c/REC/locked.1");
  chmod(HostC("REC/locked.1").c_str(), 0444);
  temp.Write("c/REC/plain.1");
  uint16_t handle;
  const std::tuple<const char*, std::function<int()>, int> rows[] = {
      {"create in a missing directory", [&] { return dos::CreateFile("C:\\NONE\\A.1", handle); },
       dos::kPathNotFound},
      {"create on a drive not mapped", [&] { return dos::CreateFile("Q:\\A.1", handle); },
       dos::kPathNotFound},
      {"create with a wildcard", [&] { return dos::CreateFile("C:\\REC\\*.1", handle); },
       dos::kPathNotFound},
      {"create over a directory", [&] { return dos::CreateFile("C:\\REC", handle); },
       dos::kAccessDenied},
      {"create over a read-only file", [&] { return dos::CreateFile("C:\\REC\\LOCKED.1", handle); },
       dos::kAccessDenied},
      {"erase a missing file", [&] { return dos::EraseFile("C:\\REC\\NONE.1"); },
       dos::kFileNotFound},
      {"erase in a missing directory", [&] { return dos::EraseFile("C:\\NONE\\A.1"); },
       dos::kPathNotFound},
      {"erase a read-only file", [&] { return dos::EraseFile("C:\\REC\\LOCKED.1"); },
       dos::kAccessDenied},
      {"erase a directory", [&] { return dos::EraseFile("C:\\REC"); }, dos::kAccessDenied},
      {"erase with a wildcard", [&] { return dos::EraseFile("C:\\REC\\*.1"); }, dos::kFileNotFound},
      {"erase ignoring case", [&] { return dos::EraseFile("c:\\rec\\PLAIN.1"); }, dos::kOk},
      {"write to a handle never opened", [&] { return dos::WriteFile(9, "x", 1); },
       dos::kInvalidHandle},
      {"close a handle never opened", [&] { return dos::CloseFile(9); }, dos::kInvalidHandle},
      {"close a handle out of range", [&] { return dos::CloseFile(400); }, dos::kInvalidHandle},
  };
  for (const auto& [what, call, expected] : rows) EXPECT_EQ(call(), expected) << what;
  EXPECT_TRUE(HostExists(HostC("REC/locked.1")));
  EXPECT_FALSE(HostExists(HostC("REC/plain.1")));
}

// What an observer hears of a failed create or erase: the error the program got and the host's
// errno behind it, so that a log can give the host's words.
struct Told {
  dos::FileNotice::Kind kind;
  std::string dos_path;
  int error;
  int host_errno;
  bool operator==(const Told&) const = default;
};

TEST_F(DosFilesTest, CreateNewNeverTouchesAFileAndFailuresAreToldWithTheHostsErrno) {
  std::vector<Told> told;
  Boot([&](dos::KernelOptions& options) {
    options.file_observer = [&](const dos::FileNotice& notice) {
      using Kind = dos::FileNotice::Kind;
      if (notice.kind == Kind::kCreateFailed || notice.kind == Kind::kEraseFailed) {
        told.push_back(
            {notice.kind, std::string(notice.dos_path), notice.error, notice.host_errno});
      }
    };
  });
  temp.Write("c/REC/taken.1", "an older call");
  temp.Write("c/FILE", "a file where a folder should be");
  uint16_t handle;
  ASSERT_EQ(dos::CreateNewFile("C:\\REC\\NEW.1", handle), dos::kOk);
  EXPECT_EQ(dos::CloseFile(handle), dos::kOk);
  EXPECT_EQ(dos::CreateNewFile("c:\\rec\\TAKEN.1", handle), dos::kFileExists);
  EXPECT_EQ(dos::CreateFile("C:\\FILE\\A.1", handle), dos::kPathNotFound);
  EXPECT_EQ(dos::CreateFile("C:\\NONE\\A.1", handle), dos::kPathNotFound);
  temp.Write("c/REC/locked.1");
  chmod(HostC("REC/locked.1").c_str(), 0444);
  EXPECT_EQ(dos::EraseFile("C:\\REC\\LOCKED.1"), dos::kAccessDenied);
  using Kind = dos::FileNotice::Kind;
  const std::vector<Told> expected = {
      {Kind::kCreateFailed, "C:\\REC\\TAKEN.1", dos::kFileExists, EEXIST},
      {Kind::kCreateFailed, "C:\\FILE\\A.1", dos::kPathNotFound, ENOTDIR},
      {Kind::kCreateFailed, "C:\\NONE\\A.1", dos::kPathNotFound, ENOENT},
      {Kind::kEraseFailed, "C:\\REC\\LOCKED.1", dos::kAccessDenied, EACCES},
  };
  EXPECT_EQ(told, expected);
  std::ifstream in(HostC("REC/taken.1"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an older call");
}

TEST_F(DosFilesTest, FifteenFilesAtATimeAndHandlesAreReused) {
  std::vector<uint16_t> handles;
  for (int i = 0; i < 15; ++i) {
    uint16_t handle;
    ASSERT_EQ(dos::CreateFile("C:\\REC\\F" + std::to_string(i), handle), dos::kOk);
    handles.push_back(handle);
  }
  uint16_t extra;
  EXPECT_EQ(dos::CreateFile("C:\\REC\\EXTRA", extra), dos::kTooManyOpenFiles);
  EXPECT_FALSE(HostExists(HostC("REC/EXTRA")));
  ASSERT_EQ(dos::CloseFile(handles[3]), dos::kOk);
  EXPECT_EQ(dos::CloseFile(handles[3]), dos::kInvalidHandle);
  ASSERT_EQ(dos::CreateFile("C:\\REC\\EXTRA", extra), dos::kOk);
  EXPECT_EQ(extra, handles[3]);
}

TEST_F(DosFilesTest, FullDiskTakesWhatFitsThenReportsDiskWriteError) {
  Boot([](dos::KernelOptions& options) { options.disk_free_bytes['C'] = 100; });
  uint16_t c, d;
  ASSERT_EQ(dos::CreateFile("C:\\REC\\FULL.1", c), dos::kOk);
  ASSERT_EQ(dos::CreateFile("D:\\OTHER.1", d), dos::kOk);
  EXPECT_EQ(Write(c, std::string(60, 'a')), dos::kOk);
  EXPECT_EQ(Write(c, std::string(60, 'b')), dos::kDiskWriteError);
  EXPECT_EQ(HostSize(HostC("REC/FULL.1")), 100);
  EXPECT_EQ(Write(c, "c"), dos::kDiskWriteError);
  EXPECT_EQ(Write(c, ""), dos::kOk);
  EXPECT_EQ(HostSize(HostC("REC/FULL.1")), 100);
  EXPECT_EQ(Write(d, std::string(1000, 'd')), dos::kOk);
  EXPECT_EQ(dos::CloseFile(c), dos::kOk);
}

TEST_F(DosFilesTest, StandardHandlesWriteToTheProgramsStreams) {
  EXPECT_EQ(dos::WriteHandle(1, "to out "), dos::kOk);
  EXPECT_EQ(dos::WriteFile(1, "more", 4), dos::kOk);
  EXPECT_EQ(dos::WriteHandle(2, "to err\n"), dos::kOk);
  EXPECT_EQ(dos::WriteHandle(4, "printer"), dos::kOk);
  EXPECT_EQ(out, "to out more");
  EXPECT_EQ(err, "to err\n");
  uint16_t handle;
  ASSERT_EQ(dos::CreateFile("C:\\LOG.TXT", handle), dos::kOk);
  EXPECT_EQ(dos::WriteHandle(handle, "in a file"), dos::kOk);
  EXPECT_EQ(HostSize(HostC("LOG.TXT")), 9);
}

TEST_F(DosFilesTest, EndOfProcessClosesWhatTheProgramLeftOpen) {
  uint16_t handle;
  ASSERT_EQ(dos::CreateFile("C:\\LEFT.1", handle), dos::kOk);
  Kernel().EndProcess();
  EXPECT_EQ(dos::WriteFile(handle, "x", 1), dos::kInvalidHandle);
}

}  // namespace
