// SPDX-License-Identifier: MIT
// The regional settings that programs read, those of a Russian Windows installation whatever the
// host's locale is: short date dd.MM.yyyy, date separator '.', time separator ':'. No Qt: code
// without windows (the catalogue's lines, the selection test) reads them too.
#pragma once

namespace vcl {

inline constexpr char kDateSeparator = '.';
inline constexpr char kTimeSeparator = ':';
inline constexpr const char* kShortDateFormat = "dd.MM.yyyy";

}  // namespace vcl
