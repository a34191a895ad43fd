// SPDX-License-Identifier: MIT
// The names of the files this layer makes to stand in for another until they take its name (see
// file_replace.cpp): ".NAME.PROCESS-SERIAL", both numbers in lower-case hex. Hidden (a leading
// dot) so that a search for recordings or exports passes them over, and named after the file
// they stand in for so that one left behind by a crash says whose it was.
#pragma once

#include <optional>
#include <string>

namespace winfs {

std::string TemporaryNameFor(const std::string& last_name, unsigned long process,
                             unsigned long serial);

// What a temporary's name says; nothing for a name this layer cannot have made.
struct TemporaryNameParts {
  std::string stands_for;  // the last name of the file it stands in for
  unsigned long process = 0;
  unsigned long serial = 0;
};
std::optional<TemporaryNameParts> ParseTemporaryName(const std::string& name);
// A process number as these names write it; nothing for text of another form.
std::optional<unsigned long> ParseProcessNumber(const std::string& hex);

}  // namespace winfs
