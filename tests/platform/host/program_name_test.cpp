// SPDX-License-Identifier: MIT
#include "platform/host/program_name.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(ProgramName, IsTheFileStartedWithoutItsFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/linerec", "linerec"},
      {"build/bin/linebox-levels", "linebox-levels"},
      {"recweb", "recweb"},
      {"./", ""},
      {nullptr, "unnamed"},
  };
  for (const auto& [argv0, name] : cases) {
    EXPECT_EQ(ProgramName(argv0, "unnamed"), name) << (argv0 ? argv0 : "(null)");
  }
}

}  // namespace
}  // namespace host
