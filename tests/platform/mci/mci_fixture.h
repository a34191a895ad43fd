// SPDX-License-Identifier: MIT
// The event loop the device posts its notifications to, which the device's tests drain.
#pragma once

#include <QCoreApplication>

namespace mci_test {

// The device posts its notifications to the event loop; the tests need one to drain.
inline void EnsureEventLoop() {
  static int argc = 1;
  static char name[] = "mci_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

}  // namespace mci_test
