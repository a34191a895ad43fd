// SPDX-License-Identifier: MIT
// A shown, active form to put controls on, and a recorder for message boxes.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/form.h"

namespace vcl_test {

// Answers every message box with `answer` and keeps what it was asked; puts the failing
// handler back when it goes.
class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(int answer = vcl::IDOK) {
    vcl::Application().SetMessageBoxHandler([this, answer](const vcl::MessageBoxRequest& r) {
      boxes.push_back(r);
      return answer;
    });
  }
  ~MessageBoxRecorder() {
    vcl::Application().SetMessageBoxHandler([](const vcl::MessageBoxRequest& request) {
      ADD_FAILURE() << "unexpected message box: " << request.text;
      return vcl::IDOK;
    });
  }
  std::vector<vcl::MessageBoxRequest> boxes;
};

class FormTest : public ::testing::Test {
 protected:
  FormTest() {
    form.SetBounds(10, 10, 400, 300);
    form.Show();
    form.Widget()->activateWindow();
    QApplication::setActiveWindow(form.Widget());
  }

  // Lets queued events (deferred reports, repaints) run.
  static void Settle() {
    QApplication::processEvents();
    QApplication::processEvents();
  }

  vcl::TForm form;
};

}  // namespace vcl_test
