// SPDX-License-Identifier: MIT
// Building the catalogue: the channel directories of the checked channels and their dated
// subdirectories are searched, every recording whose start passes the selection becomes a line.
#include "platform/winfs/sys_utils.h"
#include "viewer/catalogue_entry.h"
#include "viewer/voice.h"

namespace viewer {
namespace {

// A one-character directory under a drive's root: the recorder's own C:\1 to C:\8.
constexpr size_t kChannelDirectoryPathLength = 4;

}  // namespace

void TFrmVoice::BtnFormListClick() {
  ClosePlayerForListAction();
  MediaPlayer1.SetFileName("");
  catalogue_->Clear();
  LBListFiles.Items().Clear();
  auto channels = Channels();
  bool any = false;
  for (auto* box : channels) any = any || box->Checked();
  if (!any) {
    vcl::Application().MessageBox("Для поиска не выбрано ни одного канала.", "Ошибка условия",
                                  vcl::MB_OK | vcl::MB_ICONERROR);
    return;
  }
  SelectionBounds bounds = Bounds();
  for (int k = 0; k < kChannelCount; ++k) {
    if (channels[k]->Checked()) ScanChannel(k + 1, bounds);
  }
  // The list box takes a copy of the catalogue as it stands after each channel, but the scan
  // holds the window's only thread until it ends, so only the last copy can ever be seen or
  // clicked: it is made once, here, rather than after every channel (each copy up to a hundred
  // thousand lines).
  LBListFiles.Items().Assign(*catalogue_);
  winfs::SetCurrentDir(start_directory_);
}

void TFrmVoice::BtnClearListClick() {
  catalogue_->Clear();
  LBListFiles.Items().Clear();
  ClosePlayerForListAction();
}

// A channel directory that cannot be made current is passed over: searching whatever directory
// happens to be current would list another channel's or another disk's files.
void TFrmVoice::ScanChannel(int channel, const SelectionBounds& bounds) {
  search_directories_->clear();
  if (!winfs::SetCurrentDir(EntryDirectory(directory_table_, channel - 1))) return;
  winfs::ForEachMatch("*.", winfs::faDirectory, [this](const winfs::TSearchRec& entry) {
    if ((entry.Attr & ~winfs::faDirectory) != 0 || entry.Name == "..") return;
    search_directories_->push_back({winfs::ExpandFileName(entry.Name)});
  });
  catalogue_->SetSorted(false);
  for (const TDirectory& directory : *search_directories_) {
    std::optional<DateTime> date = DirectoryDate(directory.full_path);
    bool dated = date && PassesDateTest(bounds, *date);
    if (dated || CodePageLength(directory.full_path) == kChannelDirectoryPathLength) {
      ScanDirectory(channel, directory.full_path, bounds);
    }
  }
  catalogue_->SetSorted(true);
  search_directories_->clear();
}

void TFrmVoice::ScanDirectory(int channel, const std::string& directory,
                              const SelectionBounds& bounds) {
  // An entry that the directory search called a directory but that cannot be entered (a file
  // without an extension and without attributes looks like one to the test above) adds nothing.
  if (!winfs::SetCurrentDir(directory)) return;
  const std::string pattern = std::string("*.") + char('0' + channel);
  // A name found in D expands against D to D's path and the name; joining them saves the
  // file services a path resolution per recording.
  const std::string prefix = directory.back() == '\\' ? directory : directory + '\\';
  winfs::ForEachMatch(
      pattern, winfs::faReadOnly | winfs::faSysFile | winfs::faArchive,
      [&](const winfs::TSearchRec& entry) {
        std::optional<DateTime> start = RecordingStart(entry.Name);
        if (!start || !PassesSelection(bounds, *start)) return;
        catalogue_->Add(CatalogueLine(channel, *start, FromDosDateTime(uint32_t(entry.Time)),
                                      entry.Size, prefix + entry.Name));
      });
}

}  // namespace viewer
