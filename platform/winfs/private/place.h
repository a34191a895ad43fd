// SPDX-License-Identifier: MIT
// A name placed: its full Windows path and where that lies on the host.
#pragma once

#include "platform/host/host_path.h"
#include "platform/winfs/file_system.h"
#include "platform/winfs/private/windows_path.h"

namespace winfs {

struct WindowsFileSystem::Place {
  FullPath full;
  host::Resolution resolution;
};

}  // namespace winfs
