// SPDX-License-Identifier: MIT
// Host errno values as the Windows error numbers a program of the era was told, and back: a
// failure this layer finds itself (a directory where a file was named) is told in the host's
// words as the host would have told it.
#pragma once

namespace winfs {

int ErrorOfErrno(int host_errno);
int ErrnoOfError(int error);

}  // namespace winfs
