// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "tests/viewer/voice_fixture.h"

namespace viewer_test {
namespace {

using namespace std::chrono;
using Strings = std::vector<std::string>;
using CatalogueScan = VoiceFixture;

TEST_F(CatalogueScan, ListsTheRecorderFileWithItsColumnsFromTheDefaultRoot) {
  WriteBytes(HostC() / "1" / "K5F93005.1", std::vector<uint8_t>(1048576, 0x80));
  SetWriteTime(HostC() / "1" / "K5F93005.1", {2020, 5, 15, 9, 41, 19});
  WriteBytes(HostC() / "1" / "K5F93006.2", {1, 2, 3});
  WriteBytes(HostC() / "2" / "K5F93007.2", {1, 2, 3});
  viewer::TFrmVoice& w = Open();
  SetDates(w, 2020y / 5 / 15, 2020y / 5 / 15);
  w.ChBx1.SetChecked(true);
  w.BtnFormList.Click();
  ASSERT_EQ(w.LBListFiles.Items().Count(), 1);
  EXPECT_EQ(w.LBListFiles.Items()[0], "1  15.05.20 09:30:05  15.05.20 09:41:18  1048576" +
                                          std::string(32, ' ') + "c:\\1\\K5F93005.1");
  EXPECT_EQ(winfs::GetCurrentDir(), "C:\\start");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(CatalogueScan, DeepChannelDirectorySearchesOnlyDatedSubdirectoriesInRange) {
  fs::path channel = HostC() / "REC" / "1";
  WriteBytes(channel / "K5F93005.1", {2});          // not searched: the directory itself
  WriteBytes(channel / "K5F" / "K5F93006.1", {2});  // dated within the bounds
  WriteBytes(channel / "K5E" / "K5E93006.1", {2});  // dated the day before
  WriteBytes(channel / "K5F.OLD" / "K5F93007.1", {2});
  WriteBytes(channel / "K F" / "K5F93008.1", {2});  // no valid date
  WriteBytes(channel / "K5F" / "K2U93005.1", {2});  // 30 February
  WriteBytes(channel / "K5F" / ".hidden.1", {2});
  WriteBytes(channel / ".K5F" / "K5F93009.1", {2});  // hidden directory
  WriteBytes(channel / "K5FRO" / "K5F93010.1", {2});
  fs::permissions(channel / "K5FRO", fs::perms::owner_write, fs::perm_options::remove);
  WriteSettings({"C:\\REC\\1", "C:\\NOWHERE"});
  viewer::TFrmVoice& w = Open();
  SetDates(w, 2020y / 5 / 15, 2020y / 5 / 15);
  w.BtnCaseAll.Click();
  w.BtnFormList.Click();
  fs::permissions(channel / "K5FRO", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(ListedPaths(w), Strings({"C:\\REC\\1\\K5F\\K5F93006.1"}));
}

TEST_F(CatalogueScan, OneCharacterDirectoryUnderTheRootIsSearchedItself) {
  WriteBytes(HostC() / "3" / "K5F93005.3", {2});
  WriteSettings({"c:\\", "c:\\", "C:\\3"});
  viewer::TFrmVoice& w = Open();
  SetDates(w, 2020y / 5 / 15, 2020y / 5 / 15);
  w.ChBx3.SetChecked(true);
  w.BtnFormList.Click();
  EXPECT_EQ(ListedPaths(w), Strings({"C:\\3\\K5F93005.3"}));
}

// Cyrillic names are measured in characters of the code page: Я is a one-character directory
// under the root, ЯAB dates from 11 October 1999 (Я has no code), and so does a recording named
// ЯAB93005.1.
TEST_F(CatalogueScan, NamesAreMeasuredInCharactersOfTheCodePage) {
  WriteBytes(HostC() / "ЯAB" / "ЯAB93005.1", {2});
  WriteBytes(HostC() / "Я" / "#AB80000.1", {2});
  WriteBytes(HostC() / "ЯB" / "#AB80001.1", {2});  // dates from 1900: out of range
  WriteBytes(HostC() / "1" / "K5F9 -05.1", {2});
  viewer::TFrmVoice& w = Open();
  SetDates(w, 1999y / 10 / 11, 2020y / 5 / 15);
  w.ChBx1.SetChecked(true);
  w.BtnFormList.Click();
  EXPECT_EQ(ListedPaths(w),
            Strings({"c:\\1\\K5F9 -05.1", "c:\\Я\\#AB80000.1", "c:\\ЯAB\\ЯAB93005.1"}));
  Strings starts;
  for (int i = 0; i < w.LBListFiles.Items().Count(); ++i) {
    starts.push_back(w.LBListFiles.Items()[i].substr(3, 17));
  }
  EXPECT_EQ(starts, Strings({"15.05.20 09:00:05", "11.10.99 08:00:00", "11.10.99 09:30:05"}));
}

TEST_F(CatalogueScan, SortsTheWholeListAcrossChannels) {
  WriteBytes(HostC() / "1" / "K5F93005.1", std::vector<uint8_t>(10, 2));
  WriteBytes(HostC() / "1" / "K5F80000.1", std::vector<uint8_t>(999, 2));
  WriteBytes(HostC() / "2" / "K5F90000.2", std::vector<uint8_t>(1000, 2));
  viewer::TFrmVoice& w = Open();
  SetDates(w, 2020y / 5 / 15, 2020y / 5 / 15);
  w.ChBx1.SetChecked(true);
  w.ChBx2.SetChecked(true);
  struct Row {
    int order;
    Strings paths;
  } rows[] = {
      {0, {"c:\\1\\K5F80000.1", "c:\\2\\K5F90000.2", "c:\\1\\K5F93005.1"}},
      {2, {"c:\\1\\K5F80000.1", "c:\\1\\K5F93005.1", "c:\\2\\K5F90000.2"}},
      {3, {"c:\\2\\K5F90000.2", "c:\\1\\K5F80000.1", "c:\\1\\K5F93005.1"}},
  };
  for (const Row& row : rows) {
    w.RGSort.SetItemIndex(row.order);
    EXPECT_NE(ListedPaths(w), row.paths) << "no effect before the next build";
    w.BtnFormList.Click();
    EXPECT_EQ(ListedPaths(w), row.paths) << row.order;
  }
}

TEST_F(CatalogueScan, TimeBoundsAndNoChannelMessage) {
  WriteBytes(HostC() / "1" / "K5F80000.1", {2});
  WriteBytes(HostC() / "1" / "K5F93005.1", {2});
  viewer::TFrmVoice& w = Open();
  SetDates(w, 2020y / 5 / 15, 2020y / 5 / 15);
  w.ChBx1.SetChecked(true);
  w.BtnOnOff0.Click();
  w.MEDTime0.SetText("09:00:00");
  w.BtnFormList.Click();
  EXPECT_EQ(ListedPaths(w), Strings({"c:\\1\\K5F93005.1"}));
  w.BtnCleareAll.Click();
  EXPECT_EQ(w.LBListFiles.Items().Count(), 1) << "the channel buttons leave the list alone";
  w.BtnFormList.Click();
  EXPECT_EQ(w.LBListFiles.Items().Count(), 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "Ошибка условия");
}

TEST_F(CatalogueScan, ClearingTheListEmptiesItAndClosesThePlayer) {
  WriteBytes(HostC() / "1" / "K5F93005.1", RecorderFile({0x80, 0x82}));
  viewer::TFrmVoice& w = Open();
  SetDates(w, 2020y / 5 / 15, 2020y / 5 / 15);
  w.ChBx1.SetChecked(true);
  w.BtnFormList.Click();
  w.LBListFiles.SetSelected(0, true);
  w.BitBtnStart.Click();
  EXPECT_TRUE(w.PlaybackActive());
  w.BtnClearList.Click();
  EXPECT_FALSE(w.PlaybackActive());
  EXPECT_EQ(w.MediaPlayer1.DeviceID(), 0);
  EXPECT_EQ(w.LBListFiles.Items().Count(), 0);
  EXPECT_EQ(w.Catalogue().Count(), 0);
}

}  // namespace
}  // namespace viewer_test
