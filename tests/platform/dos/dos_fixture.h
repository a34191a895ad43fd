// SPDX-License-Identifier: MIT
// A fresh machine after power-on with DOS over a temporary drive map (C: and D:), both current.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/dos/kernel.h"
#include "platform/host/dos_datetime.h"
#include "platform/pc/machine.h"
#include "tests/support/temp_folder.h"

namespace dos_test {

inline int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  return host::LocalSecondsFromCivil({year, month, day, hour, minute, second});
}

class DosTest : public ::testing::Test {
 protected:
  static constexpr int64_t kSecondNs = 1'000'000'000;

  explicit DosTest(int64_t start_local_seconds = LocalSeconds(2005, 3, 7, 9, 4, 5))
      : machine(pc::MachineOptions{start_local_seconds}) {
    bios::PowerOn(machine);
    Boot();
  }

  // A new kernel for the same machine and drives, its options changed by `change`.
  void Boot(const std::function<void(dos::KernelOptions&)>& change = {}) {
    scope_.reset();
    kernel_.reset();
    dos::KernelOptions options;
    options.drives.Map('C', temp / "c");
    options.drives.Map('D', temp / "d");
    options.standard_output = [this](std::string_view text) { out += text; };
    options.standard_error = [this](std::string_view text) { err += text; };
    if (change) change(options);
    kernel_ = std::make_unique<dos::Kernel>(machine, std::move(options));
    scope_.emplace(*kernel_);
  }

  dos::Kernel& Kernel() { return *kernel_; }
  std::string HostC(const std::string& relative = "") const { return temp / ("c/" + relative); }
  bool HostExists(const std::string& path) const {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  off_t HostSize(const std::string& path) const {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
  }
  host::CivilTime HostModified(const std::string& path) const {
    struct stat st;
    stat(path.c_str(), &st);
    return host::LocalFromHostTime(st.st_mtime);
  }
  bool XattrsWork() const {
    std::string probe = temp.Write("xattr-probe");
    return setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  }
  void RunFor(double seconds) { machine.RunUntil(machine.NowNs() + int64_t(seconds * kSecondNs)); }

  test_support::TempFolder temp;
  pc::Machine machine;
  pc::MachineScope machine_scope{machine};
  std::string out, err;

 private:
  std::unique_ptr<dos::Kernel> kernel_;
  std::optional<dos::KernelScope> scope_;
};

}  // namespace dos_test
