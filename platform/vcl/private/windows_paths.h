// SPDX-License-Identifier: MIT
// What the drive box, the directory list and the media player need of the Windows file
// services: drives, the current directory of each, directories and their subdirectories, and
// host paths. Paths here are full Windows paths ("C:\REC\1"), the root with its backslash.
#pragma once

#include <string>
#include <vector>

namespace vcl {

// The mapped drive letters, in capitals and in order.
std::vector<char> MappedDrives();
// A name for the drive's volume: the last part of its host folder ("/" for the host's root).
std::string DriveLabel(char drive);
// The current directory, and the current directory of one drive (its root if none was set).
std::string CurrentDirectory();
std::string CurrentDirectoryOf(char drive);
// A path made full against the current directory, with the case of the names on disk.
std::string FullDirectoryPath(const std::string& path);
bool DirectoryExists(const std::string& full_path);
// Raises EInOutError as changing into the directory would (2 when the directory itself is
// missing, 3 when a directory on the way to it is).
[[noreturn]] void RaiseMissingDirectory(const std::string& full_path);
// The names of the directory's subdirectories that are not hidden, sorted ignoring case.
std::vector<std::string> Subdirectories(const std::string& full_path);
// The host path of a Windows path (relative ones against the current directory).
std::string HostPathOfWindowsPath(const std::string& windows_path);

}  // namespace vcl
