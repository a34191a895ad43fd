// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "platform/winfs/typed_file.h"
#include "tests/platform/winfs/winfs_fixture.h"

namespace {

class HandleTest : public winfs_test::WinfsTest {
 protected:
  HandleTest() { MakeFile("c/data.bin", "0123456789"); }
};

TEST_F(HandleTest, CreateWriteSeekReadRoundTrip) {
  int handle = winfs::FileCreate("C:\\New.Wav");
  ASSERT_GT(handle, 0);
  EXPECT_EQ(winfs::FileWrite(handle, "RIFF....WAVE", 12), 12);
  EXPECT_EQ(winfs::FileSeek(handle, 4, winfs::kSeekFromBeginning), 4);
  EXPECT_EQ(winfs::FileWrite(handle, "\x24\0\0\0", 4), 4);
  EXPECT_EQ(winfs::FileSeek(handle, 0, winfs::kSeekFromEnd), 12);
  EXPECT_EQ(winfs::GetFileSize(handle), 12);
  EXPECT_EQ(winfs::FileSeek(handle, 0, winfs::kSeekFromBeginning), 0);
  char back[16] = {};
  EXPECT_EQ(winfs::FileRead(handle, back, 16), 12);
  EXPECT_EQ(std::memcmp(back, "RIFF\x24\0\0\0WAVE", 12), 0);
  EXPECT_EQ(winfs::FileRead(handle, back, 16), 0);
  winfs::FileClose(handle);
  EXPECT_EQ(Read("c/New.Wav").size(), 12u) << "created with the case given";
  EXPECT_EQ(winfs::FileRead(handle, back, 1), -1) << "closed";
  EXPECT_EQ(winfs::GetLastError(), winfs::kErrorInvalidHandle);
}

TEST_F(HandleTest, HandlesArePositiveAndDistinct) {
  int first = winfs::FileOpen("c:\\DATA.BIN", winfs::fmOpenRead);
  int second = winfs::FileOpen("C:\\data.bin", winfs::fmOpenRead | winfs::fmShareDenyNone);
  EXPECT_GT(first, 0);
  EXPECT_GT(second, 0);
  EXPECT_NE(first, second);
  char byte = 0;
  EXPECT_EQ(winfs::FileSeek(second, -1, winfs::kSeekFromEnd), 9);
  EXPECT_EQ(winfs::FileRead(second, &byte, 1), 1);
  EXPECT_EQ(byte, '9');
  EXPECT_EQ(winfs::FileRead(first, &byte, 1), 1);
  EXPECT_EQ(byte, '0');
  winfs::FileClose(first);
  winfs::FileClose(second);
}

TEST_F(HandleTest, FailuresGiveMinusOneAndTheReason) {
  MakeFile("c/readonly.ini", "x");
  MakeReadOnly("c/readonly.ini");
  MakeDir("c/folder");
  struct Row {
    const char* what;
    std::function<int()> call;
    int error;
  };
  const Row rows[] = {
      {"open missing", [] { return winfs::FileOpen("C:\\none.bin", 0); }, 2},
      {"open in missing dir", [] { return winfs::FileOpen("C:\\no\\none.bin", 0); }, 3},
      {"open read-only for writing",
       [] { return winfs::FileOpen("C:\\readonly.ini", winfs::fmOpenReadWrite); }, 5},
      {"open a directory", [] { return winfs::FileOpen("C:\\folder", 0); }, 5},
      {"open unmapped drive", [] { return winfs::FileOpen("Q:\\x", 0); }, 3},
      {"create in missing dir", [] { return winfs::FileCreate("C:\\no\\x.wav"); }, 3},
      {"create over read-only", [] { return winfs::FileCreate("C:\\readonly.ini"); }, 5},
      {"create over a directory", [] { return winfs::FileCreate("C:\\folder"); }, 5},
      {"create a wild name", [] { return winfs::FileCreate("C:\\a*b"); }, 123},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.call(), -1);
    EXPECT_EQ(winfs::GetLastError(), row.error);
  }
  int handle = winfs::FileOpen("C:\\readonly.ini", winfs::fmOpenRead);
  EXPECT_GT(handle, 0) << "reading a read-only file is allowed";
  EXPECT_EQ(winfs::FileSeek(handle, -1, winfs::kSeekFromBeginning), -1);
  EXPECT_EQ(winfs::FileWrite(handle, "y", 1), -1);
  EXPECT_EQ(winfs::GetLastError(), winfs::kErrorAccessDenied);
  winfs::FileClose(handle);
  EXPECT_EQ(Read("c/readonly.ini"), "x");
}

TEST_F(HandleTest, ReasonsAreTheHostsWords) {
  MakeFile("c/readonly.ini", "x");
  MakeReadOnly("c/readonly.ini");
  MakeDir("c/folder");
  std::filesystem::create_symlink("/dev/full", Host("c/full.wav"));
  struct Row {
    const char* what;
    std::function<bool()> fails;
    const char* reason;
  };
  const Row rows[] = {
      {"open missing", [] { return winfs::FileOpen("C:\\none.bin", 0) < 0; },
       "No such file or directory"},
      {"open in missing dir", [] { return winfs::FileOpen("C:\\no\\none.bin", 0) < 0; },
       "No such file or directory"},
      {"open a directory", [] { return winfs::FileOpen("C:\\folder", 0) < 0; }, "Is a directory"},
      {"create over read-only", [] { return winfs::FileCreate("C:\\readonly.ini") < 0; },
       "Permission denied"},
      {"create a wild name", [] { return winfs::FileCreate("C:\\a*b") < 0; }, "Invalid file name"},
      {"write to a full disk",
       [] {
         int handle = winfs::FileOpen("C:\\full.wav", winfs::fmOpenWrite);
         bool failed = winfs::FileWrite(handle, "RIFF", 4) < 0;
         std::string reason = winfs::LastErrorMessage();
         winfs::FileClose(handle);
         return failed && reason == "No space left on device";
       },
       "No space left on device"},
      {"close twice",
       [] {
         int handle = winfs::FileOpen("C:\\data.bin", 0);
         return winfs::FileClose(handle) && !winfs::FileClose(handle);
       },
       "Bad file descriptor"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_TRUE(row.fails());
    EXPECT_EQ(winfs::LastErrorMessage(), row.reason);
  }
}

// A pipe nobody writes to would hold the open for ever; opened, it says what it is, so that a
// caller who needs a size and a start to come back to can refuse it.
TEST_F(HandleTest, OpeningNeverWaitsAndTheTypeTellsDiskFilesFromTheRest) {
  ASSERT_EQ(mkfifo(Host("c/pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", Host("c/null"));
  struct Row {
    const char* name;
    int type;
  };
  const Row rows[] = {
      {"C:\\data.bin", winfs::kFileTypeDisk},
      {"C:\\pipe", winfs::kFileTypePipe},
      {"C:\\null", winfs::kFileTypeChar},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int handle = winfs::FileOpen(row.name, winfs::fmOpenRead);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(winfs::GetFileType(handle), row.type);
    char byte;
    EXPECT_EQ(winfs::FileRead(handle, &byte, 1), row.type == winfs::kFileTypeDisk ? 1 : 0);
    EXPECT_TRUE(winfs::FileClose(handle));
  }
  EXPECT_EQ(winfs::GetFileType(4000), winfs::kFileTypeUnknown);
}

TEST_F(HandleTest, TemporaryFileTakesItsNameOnlyWhenMovedAndThenInOneStep) {
  MakeFile("c/out/X.wav", "earlier");
  std::string temporary;
  int handle = winfs::FileCreateTemporary("C:\\OUT\\X.wav", temporary);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(temporary.rfind("C:\\OUT\\.X.wav.", 0), 0u) << "hidden, beside it: " << temporary;
  std::string second;
  int other = winfs::FileCreateTemporary("C:\\out\\X.wav", second);
  EXPECT_NE(second, temporary);
  EXPECT_TRUE(winfs::FileClose(other));
  EXPECT_TRUE(winfs::DeleteFile(second));
  EXPECT_EQ(winfs::FileWrite(handle, "RIFF", 4), 4);
  EXPECT_TRUE(winfs::FileFlush(handle));
  EXPECT_EQ(Read("c/out/X.wav"), "earlier") << "the old file is whole until the move";
  EXPECT_TRUE(winfs::FileClose(handle));
  EXPECT_TRUE(winfs::MoveFileReplacing(temporary, "C:\\out\\x.WAV"));
  EXPECT_EQ(Read("c/out/X.wav"), "RIFF") << "the existing name is kept, ignoring case";
  EXPECT_FALSE(winfs::FileExists(temporary));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("c/out")), {}), 1);
  EXPECT_EQ(winfs::FileCreateTemporary("C:\\none\\X.wav", temporary), -1);
  EXPECT_EQ(winfs::GetLastError(), winfs::kErrorPathNotFound);
}

TEST_F(HandleTest, MovingOverADirectoryOrAReadOnlyFileIsRefused) {
  MakeFile("c/new.wav", "new");
  MakeDir("c/folder");
  MakeFile("c/readonly.wav", "old");
  MakeReadOnly("c/readonly.wav");
  struct Row {
    const char* to;
    const char* reason;
  };
  const Row rows[] = {
      {"C:\\folder", "Is a directory"},
      {"C:\\readonly.wav", "Permission denied"},
      {"C:\\no\\x.wav", "No such file or directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.to);
    EXPECT_FALSE(winfs::MoveFileReplacing("C:\\new.wav", row.to));
    EXPECT_EQ(winfs::GetLastError(), std::string(row.to).find("no") == 3 ? 3 : 5);
    EXPECT_EQ(winfs::LastErrorMessage(), row.reason);
  }
  EXPECT_EQ(Read("c/new.wav"), "new");
  EXPECT_EQ(Read("c/readonly.wav"), "old");
  EXPECT_FALSE(winfs::MoveFileReplacing("C:\\gone.wav", "C:\\x.wav"));
  EXPECT_EQ(winfs::GetLastError(), winfs::kErrorFileNotFound);
}

// What may have been planted under the name: a link to a file, a link to a name that does not
// exist yet, a second name of a file, a pipe nobody reads. None of them is written through.
TEST_F(HandleTest, FreshFileReplacesWhatHadTheNameInsteadOfWritingThroughIt) {
  const std::string name = Host("c/$$$.Wav");
  struct Row {
    const char* what;
    std::function<void()> plant;
  };
  const Row rows[] = {
      {"nothing", [] {}},
      {"a file", [&] { MakeFile("c/$$$.Wav", "old content"); }},
      {"link to a file", [&] { std::filesystem::create_symlink(Host("c/data.bin"), name); }},
      {"link to nothing yet",
       [&] { std::filesystem::create_symlink(Host("c/planted.txt"), name); }},
      {"second name", [&] { std::filesystem::create_hard_link(Host("c/data.bin"), name); }},
      {"pipe", [&] { ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(name);
    row.plant();
    int handle = winfs::FileCreateFresh("C:\\$$$.Wav");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(winfs::FileWrite(handle, "RIFF", 4), 4);
    EXPECT_TRUE(winfs::FileClose(handle));
    // Read only a regular file: reading a pipe left in place would wait for ever.
    ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(name)));
    EXPECT_EQ(Read("c/$$$.Wav"), "RIFF");
    EXPECT_EQ(Read("c/data.bin"), "0123456789");
    EXPECT_FALSE(std::filesystem::exists(Host("c/planted.txt")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("c")), {}), 2)
        << "no temporary file is left";
  }
  MakeDir("c/folder");
  EXPECT_EQ(winfs::FileCreateFresh("C:\\folder"), -1);
  EXPECT_EQ(winfs::LastErrorMessage(), "Is a directory");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("c")), {}), 3);
}

class TypedFileTest : public winfs_test::WinfsTest {
 protected:
  static int CodeOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const winfs::EInOutError& error) {
      return error.ErrorCode;
    }
    return 0;
  }
};

// The export folder is written by the program and by others between its lookups: a name made
// or removed by someone else in between is seen at the next case-insensitive lookup, and the
// program's own new files are found too, in an old folder whose listing is trusted at once.
TEST_F(HandleTest, OthersFilesBetweenOwnCreatesAreSeenIgnoringCase) {
  MakeDir("c/OUT");
  MakeFile("c/OUT/gone.wav");
  timespec old_times[2] = {{978307200, 0}, {978307200, 0}};
  utimensat(AT_FDCWD, Host("c/OUT").c_str(), old_times, 0);
  for (int i = 0; i < 3; ++i) {
    std::string own = "C:\\OUT\\OWN" + std::to_string(i) + ".WAV";
    int handle = winfs::FileCreateFresh(own);
    ASSERT_GT(handle, 0);
    winfs::FileClose(handle);
    EXPECT_TRUE(winfs::FileExists("c:\\out\\own" + std::to_string(i) + ".wav"));
    std::string theirs = "Theirs" + std::to_string(i) + ".wav";
    MakeFile("c/OUT/" + theirs);
    EXPECT_TRUE(winfs::FileExists("C:\\OUT\\THEIRS" + std::to_string(i) + ".WAV")) << theirs;
    std::filesystem::remove(Host("c/OUT/" + theirs));
    EXPECT_FALSE(winfs::FileExists("C:\\OUT\\THEIRS" + std::to_string(i) + ".WAV")) << theirs;
  }
  EXPECT_TRUE(winfs::FileExists("C:\\OUT\\GONE.WAV"));
  std::filesystem::remove(Host("c/OUT/gone.wav"));
  EXPECT_FALSE(winfs::FileExists("C:\\OUT\\GONE.WAV"));
  EXPECT_TRUE(winfs::DeleteFile("c:\\out\\own0.wav"));
  EXPECT_FALSE(winfs::FileExists("C:\\OUT\\OWN0.WAV"));
  EXPECT_TRUE(winfs::CreateDir("C:\\OUT\\SUB"));
  EXPECT_TRUE(winfs::DirectoryExists("c:\\out\\sub"));
}

TEST_F(TypedFileTest, SettingsTableRoundTrip) {
  std::vector<uint8_t> table(2048, 0);
  std::memcpy(table.data(), "c:\\", 3);
  winfs::TFile file;
  winfs::AssignFile(file, "BegDir.Ini");
  winfs::Rewrite(file, 1);
  winfs::BlockWrite(file, table.data(), 2048);
  winfs::CloseFile(file);
  EXPECT_EQ(Read("c/BegDir.Ini").size(), 2048u);

  std::vector<uint8_t> back(2048, 0xEE);
  winfs::Reset(file, 1);
  EXPECT_EQ(winfs::FileSize(file), 2048);
  winfs::BlockRead(file, back.data(), 2048);
  EXPECT_EQ(winfs::FilePos(file), 2048);
  winfs::CloseFile(file);
  EXPECT_EQ(back, table);
}

TEST_F(TypedFileTest, FailuresRaiseTheRuntimesErrors) {
  MakeFile("c/short.ini", std::string(100, 'x'));
  MakeFile("c/readonly.ini", std::string(2048, 'x'));
  MakeReadOnly("c/readonly.ini");
  std::filesystem::create_symlink("/dev/full", Host("c/full.ini"));
  std::vector<char> buffer(4096);
  struct Row {
    const char* what;
    std::function<void(winfs::TFile&)> action;
    int error;
    const char* text;
  };
  const Row rows[] = {
      {"reset missing", [](auto& f) { winfs::AssignFile(f, "none.ini"), winfs::Reset(f, 1); }, 2,
       "File not found"},
      {"reset without a path", [](auto& f) { winfs::AssignFile(f, "C:\\no\\x"), winfs::Reset(f); },
       3, "Path not found"},
      {"reset read-only for writing",
       [](auto& f) { winfs::AssignFile(f, "readonly.ini"), winfs::Reset(f, 1); }, 5,
       "File access denied"},
      {"rewrite read-only",
       [](auto& f) { winfs::AssignFile(f, "readonly.ini"), winfs::Rewrite(f, 1); }, 5,
       "File access denied"},
      {"read past the end",
       [&](auto& f) {
         winfs::AssignFile(f, "short.ini");
         winfs::Reset(f, 1);
         winfs::BlockRead(f, buffer.data(), 2048);
       },
       100, "Disk read error"},
      {"write to a full disk",
       [&](auto& f) {
         winfs::AssignFile(f, "full.ini");
         winfs::Reset(f, 1);
         winfs::BlockWrite(f, buffer.data(), 2048);
       },
       101, "Disk write error"},
      {"read a closed file",
       [&](auto& f) {
         winfs::AssignFile(f, "short.ini");
         winfs::BlockRead(f, buffer.data(), 1);
       },
       103, "File not open"},
      {"close twice",
       [](auto& f) {
         winfs::AssignFile(f, "short.ini");
         winfs::Reset(f);
         winfs::CloseFile(f);
         winfs::CloseFile(f);
       },
       103, "File not open"},
      {"reset unassigned", [](auto& f) { winfs::Reset(f); }, 102, "File not assigned"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    winfs::TFile file;
    try {
      row.action(file);
      ADD_FAILURE() << "nothing raised";
    } catch (const winfs::EInOutError& error) {
      EXPECT_EQ(error.ErrorCode, row.error);
      EXPECT_STREQ(error.what(), row.text);
    }
    if (file.IsOpen()) winfs::CloseFile(file);
  }
  EXPECT_EQ(Read("c/readonly.ini").size(), 2048u) << "a refused rewrite leaves the file alone";
}

TEST_F(TypedFileTest, CountedReadReportsShortReadsInsteadOfRaising) {
  MakeFile("c/short.ini", std::string(100, 'x'));
  std::vector<char> buffer(2048);
  winfs::TFile file;
  winfs::AssignFile(file, "C:\\SHORT.INI");
  winfs::Selected().SetFileMode(winfs::fmOpenRead);
  winfs::Reset(file, 16);
  int done = -1;
  winfs::BlockRead(file, buffer.data(), 128, &done);
  EXPECT_EQ(done, 6) << "six whole records of 16 bytes in 100";
  EXPECT_EQ(winfs::FileSize(file), 6);
  winfs::Seek(file, 1);
  EXPECT_EQ(winfs::FilePos(file), 1);
  winfs::CloseFile(file);
  EXPECT_EQ(CodeOf([] {
              winfs::TFile other;
              winfs::Seek(other, 0);
            }),
            103);
}

}  // namespace
