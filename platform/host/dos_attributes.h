// SPDX-License-Identifier: MIT
// DOS attributes of host files: hidden = the name starts with a dot or the stored attribute says
// so; read-only = the owner may not write; directory from the file type; archive and system (and
// hidden) from the extended attribute user.DOSATTRIB where present, in Samba's "0xNN" text form.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace host {

inline constexpr uint8_t kDosReadOnly = 0x01;
inline constexpr uint8_t kDosHidden = 0x02;
inline constexpr uint8_t kDosSystem = 0x04;
inline constexpr uint8_t kDosVolumeId = 0x08;
inline constexpr uint8_t kDosDirectory = 0x10;
inline constexpr uint8_t kDosArchive = 0x20;

// Attributes of an existing host file or folder; nothing when it cannot be examined.
std::optional<uint8_t> DosAttributesOf(const std::string& host_path);

// What a directory entry says of a host file or folder, from one look at it.
struct DosEntryInfo {
  uint8_t attributes = 0;
  uint64_t size_bytes = 0;  // 0 for a folder
  std::time_t modified = 0;
};
std::optional<DosEntryInfo> DosEntryInfoOf(const std::string& host_path);
// The same for the entry `name` of the host folder `host_folder`, open as `folder_fd`: the
// entry is looked up in the open folder, not walked to from the root.
std::optional<DosEntryInfo> DosEntryInfoAt(int folder_fd, const std::string& host_folder,
                                           const char* name);
// Whether the stored attribute itself has the read-only bit (a link is not followed). A share
// that keeps DOS attributes may leave the owner's write bit on a file it calls read-only, so
// whoever must not delete a read-only file asks both.
bool StoredReadOnly(const std::string& host_path);
// Stores archive, system and hidden in user.DOSATTRIB and read-only in the owner's write bit.
// Returns false when the file system keeps no extended attributes (the mode is still set).
bool StoreDosAttributes(const std::string& host_path, uint8_t attributes);

}  // namespace host
