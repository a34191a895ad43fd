// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QtGlobal>

#include "platform/vcl/application.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  vcl::TApplication application(argc, argv);
  // A dialog would wait for a click that never comes; a test that expects a box answers it.
  application.SetMessageBoxHandler([](const vcl::MessageBoxRequest& request) {
    ADD_FAILURE() << "unexpected message box \"" << request.caption << "\": " << request.text;
    return vcl::IDOK;
  });
  return RUN_ALL_TESTS();
}
