// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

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
