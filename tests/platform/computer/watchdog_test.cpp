// SPDX-License-Identifier: MIT
// The watchdog speaks to a notification socket of the test's own: ready at the first pass of
// the main loop, alive at later ones as often as the watchdog's time allows, and silent once the
// passes stop while the PC runs on.
#include "platform/computer/watchdog.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/computer/dos_computer.h"
#include "platform/dos/dos.h"
#include "platform/pc/pc.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int64_t kSecondNs = 1'000'000'000;

// The host's clock as the test program moves it: every pass takes 0.4 s of it.
int64_t host_now_ns = 0;
int passes = 0;
bool ends_itself = false;

void PassesThenStallsOrEnds() {
  dos::SearchRec marker{};
  for (int pass = 0; pass < passes; ++pass) {
    host_now_ns += 4 * kSecondNs / 10;
    (void)dos::FindFirst("c:\\11$$.dat", dos::kAttrAnyFile, marker);
  }
  if (ends_itself) dos::Exit(0);
  for (;;) {  // hung, with the PC's clock and the host's going on
    host_now_ns += kSecondNs;
    (void)pc::In8(0x61);
  }
}

// Read while the program runs, so that a watchdog that sends too much fails the test instead of
// filling the socket's queue and blocking.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    address_.sun_family = AF_UNIX;
    path.copy(address_.sun_path, sizeof address_.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address_), sizeof address_), 0);
    reader_ = std::thread([this] {
      char buffer[512];
      for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) >= 0;) {
        std::string datagram(buffer, size_t(n));
        if (datagram == kEnd) return;
        datagrams_.push_back(std::move(datagram));
      }
    });
  }
  ~NotifySocket() { ::close(fd_); }

  std::vector<std::string> Received() {
    int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::sendto(sender, kEnd, sizeof kEnd - 1, 0, reinterpret_cast<sockaddr*>(&address_),
             sizeof address_);
    ::close(sender);
    reader_.join();
    return datagrams_;
  }

 private:
  static constexpr char kEnd[] = "(end of test)";
  int fd_ = -1;
  sockaddr_un address_{};
  std::thread reader_;
  std::vector<std::string> datagrams_;
};

struct WatchdogCase {
  const char* name;
  const char* watchdog_usec;  // nullptr: none given
  int passes;
  bool ends_itself;
  std::vector<std::string> datagrams;
};

TEST(Watchdog, ReadyThenAliveWhileTheMainLoopPassesAndNothingOnceItStalls) {
  const std::vector<WatchdogCase> cases = {
      // Half of one second's watchdog: every second pass is told.
      {"stalls", "1000000", 6, false, {"READY=1", "WATCHDOG=1", "WATCHDOG=1"}},
      {"ends", "1000000", 3, true, {"READY=1", "WATCHDOG=1", "STOPPING=1"}},
      // Every few seconds without a watchdog's time: 12 passes are 4.4 s after the first.
      {"no watchdog time", nullptr, 12, false, {"READY=1"}},
      {"no pass", "1000000", 0, false, {}},
  };
  for (const WatchdogCase& row : cases) {
    SCOPED_TRACE(row.name);
    test_support::TempFolder temp;
    NotifySocket socket(temp / "notify");
    ASSERT_EQ(::setenv("NOTIFY_SOCKET", (temp / "notify").c_str(), 1), 0);
    if (row.watchdog_usec) {
      ASSERT_EQ(::setenv("WATCHDOG_USEC", row.watchdog_usec, 1), 0);
    } else {
      ::unsetenv("WATCHDOG_USEC");
    }
    ::unsetenv("WATCHDOG_PID");
    computer::Settings settings;
    settings.speed = computer::Speed::kMax;
    settings.drives.Map('C', temp.Path());
    settings.line_box.kind = linebox::BoxProgram::Kind::kOff;
    computer::DosComputer computer(settings);
    host_now_ns = 0;
    passes = row.passes;
    ends_itself = row.ends_itself;
    computer::Watchdog watchdog(computer, [] { return host_now_ns; });
    EXPECT_TRUE(watchdog.Active());
    computer.PowerOffAt(20);
    computer.Run(&PassesThenStallsOrEnds, {});
    EXPECT_EQ(socket.Received(), row.datagrams);
  }
  ::unsetenv("NOTIFY_SOCKET");
  ::unsetenv("WATCHDOG_USEC");
}

}  // namespace
