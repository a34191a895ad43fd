// SPDX-License-Identifier: MIT
#include <iostream>
#include <string>

#include "platform/vcl/application.h"
#include "platform/winfs/sys_utils.h"
#include "viewer/voice.h"

int main(int argc, char** argv) {
  std::string error;
  auto file_system = winfs::WindowsFileSystem::FromEnvironment(error);
  if (!file_system) {
    std::cerr << "recview: PC_DRIVES: " << error << "\n";
    return 2;
  }
  winfs::ScopedSelection selection(*file_system);
  vcl::TApplication application(argc, argv);
  application.SetTitle("recview");
  application.CreateForm<viewer::TFrmVoice>();
  application.Run();
  return 0;
}
