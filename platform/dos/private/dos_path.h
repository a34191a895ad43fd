// SPDX-License-Identifier: MIT
// DOS names and paths: the 8.3 form DOS keeps names in, the 11-character form searches compare,
// and the way from a DOS path to the host file behind it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/private/kernel_state.h"
#include "platform/host/host_path.h"

namespace dos {

// A name as DOS stores it: ASCII letters in capitals, the base cut to 8 characters and the
// extension to 3, as DOS silently truncates longer ones. Nothing when it holds a character no
// directory entry may hold, or has no base name.
std::optional<std::string> CanonicalName(std::string_view name);

// The padded 8 + 3 form of a search pattern: '*' fills the rest of its field with '?'. Nothing
// when the pattern holds a character no name may hold.
using NameFields = std::array<char, 11>;
std::optional<NameFields> PatternFields(std::string_view pattern);
NameFields FieldsOf(std::string_view canonical_name);
bool FieldsMatch(const NameFields& pattern, const NameFields& name);
bool HasWildcards(const NameFields& pattern);
std::string NameFromFields(const NameFields& fields);

// DOS names are code page 866 bytes; on the host they are UTF-8. A host name that is not the
// exact 8.3 form of some DOS name (too long, two dots, a character DOS does not allow) has no
// DOS name: DOS cannot see it.
std::string HostNameOf(std::string_view dos_name);
std::optional<std::string> DosNameOfHost(std::string_view host_name);

// A directory on one drive, as DOS names from its root.
struct DosDir {
  char drive = 0;
  std::vector<std::string> names;
};

// A path split into its directory (resolved against the drive's current directory, "." and ".."
// applied) and its last component as written ("" when the path ends in a separator).
struct SplitPath {
  DosDir dir;
  std::string last;
  bool drive_given = false;
  bool empty_rest = false;  // nothing after the drive ("D:")
};

// kOk, kInvalidDrive for a drive letter that is not one or not mapped, kPathNotFound for a
// directory part that cannot be a path.
int SplitDosPath(const Kernel::State& state, std::string_view path, SplitPath& out);
// The same, for a path that names a directory throughout (its last component included).
int ParseDirPath(const Kernel::State& state, std::string_view path, DosDir& out,
                 bool* drive_given = nullptr);

// The host side of a directory, and of an entry in it; the drive's folder is made on first use
// (false when that fails).
bool PrepareDrive(Kernel::State& state, char drive);
host::Resolution ResolveOnHost(Kernel::State& state, const DosDir& dir,
                               const std::string* name = nullptr);
// The host path of an entry as DOS spells it, where the host's names are in capitals too.
std::string ExactHostPath(const Kernel::State& state, const DosDir& dir, const std::string& name);
std::string DosDirText(const DosDir& dir);  // "C:\1\SUB"

}  // namespace dos
