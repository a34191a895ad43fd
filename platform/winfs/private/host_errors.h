// SPDX-License-Identifier: MIT
// Host errno values as the Windows error numbers a program of the era was told.
#pragma once

namespace winfs {

int ErrorOfErrno(int host_errno);

}  // namespace winfs
