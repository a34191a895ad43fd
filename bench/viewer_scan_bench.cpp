// SPDX-License-Identifier: MIT
// Building the catalogue of 100,000 recordings: eight channel directories with 50 dated
// subdirectories of 250 recordings each, every one listed. The counter find_ratio compares the
// scan with `find` listing the same files with their times and sizes (the target is 2 or less);
// winfs_only_s is the same listing through the file services without the catalogue.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/recording_name.h"
#include "platform/vcl/application.h"
#include "platform/winfs/sys_utils.h"
#include "tests/support/temp_folder.h"
#include "viewer/channel_directories.h"
#include "viewer/voice.h"

namespace {

namespace fs = std::filesystem;
constexpr int kDays = 50;
constexpr int kFilesPerDay = 250;

void MakeTree(const fs::path& drive) {
  viewer::ChannelDirectoryTable table = viewer::DefaultChannelDirectoryTable();
  for (int channel = 0; channel < 8; ++channel) {
    viewer::StoreEntryDirectory(table, channel, "C:\\REC\\" + std::to_string(channel + 1));
    for (int day = 1; day <= kDays; ++day) {
      common::RecordingTime t{
          2020, uint16_t(1 + (day - 1) / 28), uint16_t(1 + (day - 1) % 28), 0, 0, 0};
      std::string dated = common::EncodeRecordingName(t, channel).substr(0, 3);
      fs::path folder = drive / "REC" / std::to_string(channel + 1) / dated;
      fs::create_directories(folder);
      for (int i = 0; i < kFilesPerDay; ++i) {
        t.hour = uint16_t(i / 60 % 24);
        t.minute = uint16_t(i % 60);
        std::ofstream(folder / common::EncodeRecordingName(t, channel)) << "x";
      }
    }
  }
  fs::create_directories(drive / "start");
  std::ofstream(drive / "start" / "BegDir.Ini", std::ios::binary)
      .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
}

// The same directories listed through the file services alone: the floor under the scan.
double ListingSeconds() {
  auto begin = std::chrono::steady_clock::now();
  for (int channel = 1; channel <= 8; ++channel) {
    winfs::SetCurrentDir("C:\\REC\\" + std::to_string(channel));
    std::vector<std::string> dated;
    winfs::TSearchRec record;
    if (winfs::FindFirst("*.", winfs::faDirectory, record) == 0) {
      do dated.push_back(winfs::ExpandFileName(record.Name));
      while (winfs::FindNext(record) == 0);
      winfs::FindClose(record);
    }
    for (const std::string& directory : dated) {
      winfs::SetCurrentDir(directory);
      const int files = winfs::faReadOnly | winfs::faSysFile | winfs::faArchive;
      if (winfs::FindFirst("*." + std::to_string(channel), files, record) == 0) {
        while (winfs::FindNext(record) == 0) {
        }
        winfs::FindClose(record);
      }
    }
  }
  winfs::SetCurrentDir("C:\\start");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

void BM_CatalogueOf100000Recordings(benchmark::State& state) {
  test_support::TempFolder folder;
  const fs::path drive = folder.Path();
  MakeTree(drive);
  std::string error;
  auto drives = host::DriveMap::Parse("C=" + drive.string(), error);
  winfs::WindowsFileSystem file_system(*drives, (drive / "start").string());
  winfs::ScopedSelection selection(file_system);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "viewer_scan_bench";
  char* argv[] = {name, nullptr};
  vcl::TApplication application(argc, argv);
  auto& form = application.CreateForm<viewer::TFrmVoice>();
  form.Timer1.SetEnabled(false);
  form.DTPicker0.SetDate(std::chrono::year_month_day(std::chrono::year(2020) / 1 / 1));
  form.DTPicker1.SetDate(std::chrono::year_month_day(std::chrono::year(2020) / 12 / 31));
  form.BtnCaseAll.Click();
  state.counters["winfs_only_s"] = ListingSeconds();
  double scan_seconds = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    auto begin = std::chrono::steady_clock::now();
    form.BtnFormList.Click();
    scan_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ++runs;
  }
  std::string command =
      "find '" + (drive / "REC").string() +
      "' -mindepth 3 -maxdepth 3 -name '*.[1-8]' -printf '%p %T@ %s\\n' >/dev/null";
  auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
  }
  double find_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() / 3;
  state.counters["lines"] = form.LBListFiles.Items().Count();
  state.counters["find_s"] = find_seconds;
  state.counters["find_ratio"] = scan_seconds / double(runs) / find_seconds;
  form.Close();
  application.ProcessMessages();
}
BENCHMARK(BM_CatalogueOf100000Recordings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
