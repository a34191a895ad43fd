// SPDX-License-Identifier: MIT
// Running the program's event handlers. An exception that escapes a handler must not unwind
// through Qt's event loop: it goes to the application's error box, as Windows' VCL application
// object shows it, and the program goes on with the next event.
#pragma once

#include <exception>
#include <utility>

namespace vcl::detail {

void ReportException(const std::exception& error);
void ReportUnknownException();

template <class Action>
void Guarded(const Action& action) {
  try {
    action();
  } catch (const std::exception& error) {
    ReportException(error);
  } catch (...) {
    ReportUnknownException();
  }
}

// The handler is copied first: it may destroy the object that holds it (a form freed on close).
template <class Handler, class... Args>
void Fire(const Handler& handler, Args&&... args) {
  if (!handler) return;
  const Handler call = handler;
  Guarded([&] { call(std::forward<Args>(args)...); });
}

}  // namespace vcl::detail
