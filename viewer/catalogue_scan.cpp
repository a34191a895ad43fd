// SPDX-License-Identifier: MIT
// Each directory is searched by its full path, so the scan gives the lines the window gave when
// it made each directory current in turn, without touching any current directory.
#include "viewer/catalogue_scan.h"

#include <string>
#include <vector>

#include "platform/winfs/sys_utils.h"
#include "viewer/catalogue_entry.h"

namespace viewer {
namespace {

// A one-character directory under a drive's root: the recorder's own C:\1 to C:\8.
constexpr size_t kChannelDirectoryPathLength = 4;

// `name` in `directory` as the full-path service writes it ("." is the directory itself).
std::string Inside(const std::string& directory, const std::string& name) {
  return directory.back() == '\\' ? directory + name : directory + '\\' + name;
}

// The channel directory and its subdirectories without other attributes, "." (the directory
// itself) first, each as its full path. A channel directory that does not exist gives none:
// searching some other directory instead would list another channel's or another disk's files.
std::vector<std::string> SearchDirectories(const std::string& entry) {
  std::vector<std::string> directories;
  if (entry.empty() || !winfs::DirectoryExists(entry)) return directories;
  std::string channel_directory = winfs::ExpandFileName(entry);
  while (channel_directory.size() > 3 && channel_directory.back() == '\\') {
    channel_directory.pop_back();
  }
  winfs::ForEachMatch(
      Inside(channel_directory, "*."), winfs::faDirectory, [&](const winfs::TSearchRec& found) {
        if ((found.Attr & ~winfs::faDirectory) != 0 || found.Name == "..") return;
        directories.push_back(winfs::ExpandFileName(Inside(channel_directory, found.Name)));
      });
  return directories;
}

bool Searched(const std::string& directory, const SelectionBounds& bounds) {
  if (CodePageLength(directory) == kChannelDirectoryPathLength) return true;
  std::optional<DateTime> date = DirectoryDate(directory);
  return date && PassesDateTest(bounds, *date);
}

void ScanDirectory(int channel, const std::string& directory, const SelectionBounds& bounds,
                   Catalogue& catalogue) {
  const std::string pattern = Inside(directory, std::string("*.") + char('0' + channel));
  winfs::ForEachMatch(
      pattern, winfs::faReadOnly | winfs::faSysFile | winfs::faArchive,
      [&](const winfs::TSearchRec& entry) {
        std::optional<DateTime> start = RecordingStart(entry.Name);
        if (!start || !PassesSelection(bounds, *start)) return;
        catalogue.Add(CatalogueLine(channel, *start, FromDosDateTime(uint32_t(entry.Time)),
                                    entry.Size, Inside(directory, entry.Name)));
      });
}

}  // namespace

Catalogue ScanCatalogue(const ChannelDirectoryTable& table, const ScanChoice& choice,
                        SortOrder order) {
  Catalogue catalogue;
  for (int channel = 1; channel <= kChannelCount; ++channel) {
    if (!choice.channels[size_t(channel - 1)]) continue;
    for (const std::string& directory : SearchDirectories(EntryDirectory(table, channel - 1))) {
      if (Searched(directory, choice.bounds)) {
        ScanDirectory(channel, directory, choice.bounds, catalogue);
      }
    }
    catalogue.Sort(order);
  }
  return catalogue;
}

}  // namespace viewer
