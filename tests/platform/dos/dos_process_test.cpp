// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "platform/pc/text_video.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

using dos_test::DosTest;

// Exit procedures are plain functions, so what they see is kept here.
std::string* journal = nullptr;
const std::string* error_stream = nullptr;

void SecondExitProc() { *journal += "second;"; }
void FirstExitProc() {
  *journal += "first;";
  dos::SetExitProc(&SecondExitProc);
}
void ReportingExitProc() { *journal += "exit sees stderr '" + *error_stream + "';"; }

class DosProcessTest : public DosTest {
 protected:
  DosProcessTest() {
    journal = &log;
    error_stream = &err;
  }
  ~DosProcessTest() override {
    journal = nullptr;
    error_stream = nullptr;
  }
  std::string Row(int row) {
    std::string text;
    for (int c = 0; c < pc::kScreenColumns; ++c) text += char(machine.Video().Char(row, c));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  std::string log;
};

TEST_F(DosProcessTest, ExitRunsEachExitProcedureOnceThenEndsWithTheCode) {
  dos::SetExitProc(&FirstExitProc);
  try {
    dos::Exit(7);
    FAIL() << "Exit returned";
  } catch (const dos::ProcessEnded& ended) {
    EXPECT_EQ(ended.code, 7);
  }
  EXPECT_EQ(log, "first;second;");
  EXPECT_THROW(dos::Exit(0), dos::ProcessEnded);
  EXPECT_EQ(log, "first;second;");
  EXPECT_EQ(err, "");
}

TEST_F(DosProcessTest, RunErrorReportsOnScreenAndStandardErrorAfterTheExitProcedure) {
  bios::SetCursor(3, 5);
  dos::SetExitProc(&ReportingExitProc);
  uint16_t handle;
  ASSERT_EQ(dos::CreateFile("C:\\OPEN.1", handle), dos::kOk);
  try {
    dos::RunError(101);
    FAIL() << "RunError returned";
  } catch (const dos::ProcessEnded& ended) {
    EXPECT_EQ(ended.code, 101);
  }
  EXPECT_EQ(log, "exit sees stderr '';");
  EXPECT_EQ(Row(3), "     Runtime error 101.");
  uint8_t row, column;
  bios::GetCursor(row, column);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(err, "Runtime error 101.\n");
  EXPECT_EQ(dos::CloseFile(handle), dos::kInvalidHandle);
}

}  // namespace
