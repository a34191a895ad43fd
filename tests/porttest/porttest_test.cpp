// SPDX-License-Identifier: MIT
#include "porttest/porttest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/computer/dos_computer.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic.h"
#include "platform/pc/text_video.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr uint8_t kIrq7Vector = 0x0F;

void PreviousIrq7Handler() {}

class PortTestRun : public ::testing::Test {
 protected:
  PortTestRun() {
    settings_.speed = computer::Speed::kMax;
    settings_.drives.Map('C', folder_.Path());
    settings_.line_box.kind = linebox::BoxProgram::Kind::kRaw;
  }

  // Runs the tool with a key pressed at `key_seconds`; the text it prints comes back.
  int Run(double key_seconds) {
    std::string error;
    auto keys = computer::ParseKeyScript(std::to_string(key_seconds) + " a", error);
    EXPECT_TRUE(keys) << error;
    settings_.keys = *keys;
    computer_ = std::make_unique<computer::DosComputer>(settings_);
    pc::Machine& m = computer_->Machine();
    m.Video().teletype_mirror = [this](uint8_t ch) {
      ++printed_count_;
      if (keep_all_) printed_ += char(ch);
      line_ += char(ch);
      if (ch == '\n') {
        if (line_.rfind(" int ", 0) == 0) count_lines_.push_back(line_);
        line_.clear();
      }
      return printed_count_ <= fail_after_;
    };
    m.SetVector(kIrq7Vector, &PreviousIrq7Handler);
    mask_before_ = m.Pics().MasterMask();
    m.Schedule(500'000'000, [this, &m](int64_t) { mask_while_running_ = m.Pics().MasterMask(); });
    return computer_->Run(&porttest::PortTestMain, {});
  }

  // Records of the raw box; the first goes out before the tool has enabled the port's interrupt.
  void AddFrames(int count, uint8_t first_value) {
    for (int f = 0; f < count; ++f) {
      for (int i = 0; i < 228; ++i) settings_.line_box.raw.push_back(uint8_t(first_value + i));
    }
  }

  test_support::TempFolder folder_;
  computer::Settings settings_;
  std::unique_ptr<computer::DosComputer> computer_;
  std::string printed_;
  bool keep_all_ = true;
  size_t printed_count_ = 0;
  std::string line_;
  std::vector<std::string> count_lines_;
  size_t fail_after_ = SIZE_MAX;
  uint8_t mask_before_ = 0;
  uint8_t mask_while_running_ = 0;
};

TEST_F(PortTestRun, EachInterruptPrintsItsCountThenTwoHundredTwentyFiveBytes) {
  AddFrames(12, 0);  // the box keeps sending while the tool prints the first one
  ASSERT_EQ(Run(0.02), 0);
  std::string numbers;
  for (int i = 0; i < 225; ++i) numbers += " " + std::to_string(i);
  std::string expected = " int 1 end \r\n" + numbers + "\r\n int 2 end \r\n" + numbers + "\r\n";
  EXPECT_EQ(printed_.substr(0, expected.size()), expected);
}

TEST_F(PortTestRun, SilentBoxPrintsNothingAndTheKeyStaysForTheNextProgram) {
  ASSERT_EQ(Run(0.5), 0);
  EXPECT_EQ(printed_, "");
  pc::MachineScope scope(computer_->Machine());
  ASSERT_TRUE(bios::KeyPressed());
  EXPECT_EQ(bios::ReadKey(), 0x1E61);
}

TEST_F(PortTestRun, OnlyIrqSevensMaskBitChangesAndAllIsPutBackAtTheEnd) {
  AddFrames(1, 7);
  ASSERT_EQ(Run(1.0), 0);
  pc::Machine& m = computer_->Machine();
  EXPECT_EQ(mask_while_running_, mask_before_ & 0x7F);
  EXPECT_EQ(m.Pics().MasterMask(), mask_before_);
  EXPECT_EQ(m.Vector(kIrq7Vector), &PreviousIrq7Handler);
}

TEST_F(PortTestRun, FailingScreenWriteEndsWithTheIoErrorAndRestoresThePort) {
  AddFrames(3, 0);
  fail_after_ = 300;
  EXPECT_EQ(Run(1.0), 101);
  pc::Machine& m = computer_->Machine();
  EXPECT_EQ(m.Pics().MasterMask(), mask_before_);
  EXPECT_EQ(m.Vector(kIrq7Vector), &PreviousIrq7Handler);
  EXPECT_NE(computer_->StandardError().find("Runtime error 101"), std::string::npos);
}

TEST_F(PortTestRun, InterruptCountWrapsToZeroAfter65535) {
  // Printing 225 numbers takes the tool far longer than a frame, so it sees one interrupt per
  // round of printing; a box that keeps sending for long enough brings the count round.
  std::string error;
  auto box = linebox::ParseCallScript("0 1 900 noise:7\n", folder_.Path(), error);
  ASSERT_TRUE(box) << error;
  settings_.line_box = *box;
  keep_all_ = false;
  ASSERT_EQ(Run(890.0), 0);
  ASSERT_GT(count_lines_.size(), 65537u);
  EXPECT_EQ(count_lines_[65534], " int 65535 end \r\n");
  EXPECT_EQ(count_lines_[65535], " int 0 end \r\n");
  EXPECT_EQ(count_lines_[65536], " int 1 end \r\n");
}

}  // namespace
