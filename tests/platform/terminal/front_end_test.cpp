// SPDX-License-Identifier: MIT
#include "platform/terminal/front_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/pc/machine.h"

namespace {

using terminal::FrontEnd;
using terminal::FrontEndOptions;
using terminal::ScreenMode;
using terminal::Speed;

class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  int Read() const { return fds_[0]; }
  int Write() const { return fds_[1]; }
  void CloseRead() { Close(fds_[0]); }
  void CloseWrite() { Close(fds_[1]); }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // Everything written so far, once the write end is closed.
  std::string Drain() {
    CloseWrite();
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(fds_[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(count));
    return text;
  }

 private:
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fds_[2] = {-1, -1};
};

int64_t WallNs() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int ctrl_break_calls = 0;
void CountCtrlBreak() { ++ctrl_break_calls; }

// A powered-on PC (BIOS handlers, keyboard buffer) for the front end to serve.
class FrontEndTest : public ::testing::Test {
 protected:
  FrontEndTest() {
    bios::PowerOn(machine);
    ctrl_break_calls = 0;
    options.speed = Speed::kMax;
    options.look_interval_ns = 0;
    options.output_fd = output.Write();
  }
  void RunFor(int64_t ns) { machine.RunUntil(machine.NowNs() + ns); }
  std::vector<uint16_t> BufferedKeys() {
    std::vector<uint16_t> words;
    while (bios::KeyPressed()) words.push_back(bios::ReadKey());
    return words;
  }
  void Teletype(const std::string& text) {
    for (char ch : text) ASSERT_EQ(bios::Teletype(uint8_t(ch)), 0);
  }

  pc::Machine machine;
  pc::MachineScope scope{machine};
  Pipe output;
  FrontEndOptions options;
};

TEST_F(FrontEndTest, TextModeMirrorsTheTeletypeAsUtf8Lines) {
  options.screen = ScreenMode::kText;
  FrontEnd front_end(machine, options);
  front_end.Start();
  Teletype("int 1 end\r\n 255 0\r\n\x8f\xe0\xae\xa2\xa5\xe0\xaa\xa0 \xcd\r\n");
  front_end.Stop();
  EXPECT_EQ(output.Drain(), "int 1 end\n 255 0\nПроверка ═\n");
  EXPECT_FALSE(machine.Video().teletype_mirror);
}

TEST_F(FrontEndTest, TextModeToAClosedPipeFailsTheTeletypeWithError101) {
  options.screen = ScreenMode::kText;
  options.catch_signals = true;  // the write must fail, not kill the process with SIGPIPE
  output.CloseRead();
  FrontEnd front_end(machine, options);
  front_end.Start();
  Teletype("lost\r\n");
  RunFor(2 * FrontEnd::kTickNs);
  EXPECT_EQ(bios::Teletype('x'), 101);
}

TEST_F(FrontEndTest, NoMirrorOutsideTextMode) {
  options.screen = ScreenMode::kNone;
  FrontEnd front_end(machine, options);
  front_end.Start();
  Teletype("hidden\r\n");
  front_end.Stop();
  EXPECT_EQ(output.Drain(), "");
}

TEST_F(FrontEndTest, HostKeysReachTheBiosKeyboardBuffer) {
  Pipe input;
  options.input_fd = input.Read();
  FrontEnd front_end(machine, options);
  front_end.Start();
  input.Send("5A\x1bOM\x1bOq\r");
  RunFor(1'000'000'000);
  EXPECT_EQ(BufferedKeys(), (std::vector<uint16_t>{0x0635, 0x1E41, 0xE00D, 0x4F31, 0x1C0D}));
}

TEST_F(FrontEndTest, HostKeysAreHeldAndSpacedLikeTypedOnes) {
  Pipe input;
  options.input_fd = input.Read();
  FrontEnd front_end(machine, options);
  front_end.Start();
  input.Send("12");
  RunFor(terminal::kKeyHoldNs / 2 + FrontEnd::kTickNs);
  EXPECT_EQ(BufferedKeys(), (std::vector<uint16_t>{0x0231}));  // 2 waits for 1 to be released
  RunFor(terminal::kKeyIntervalNs);
  EXPECT_EQ(BufferedKeys(), (std::vector<uint16_t>{0x0332}));
}

TEST_F(FrontEndTest, LoneEscFromTheHostArrivesAfterAShortWait) {
  Pipe input;
  options.input_fd = input.Read();
  options.speed = Speed::kRealtime;
  FrontEnd front_end(machine, options);
  front_end.Start();
  input.Send("\x1b");
  RunFor(FrontEnd::kEscapeWaitNs + 100'000'000);
  EXPECT_EQ(BufferedKeys(), (std::vector<uint16_t>{0x011B}));
}

TEST_F(FrontEndTest, ClosedInputIsLeftAlone) {
  Pipe input;
  options.input_fd = input.Read();
  FrontEnd front_end(machine, options);
  front_end.Start();
  input.Send("7");
  input.CloseWrite();
  RunFor(500'000'000);
  EXPECT_EQ(BufferedKeys(), (std::vector<uint16_t>{0x0837}));
}

TEST_F(FrontEndTest, RealtimeKeepsTheClockBehindTheWallClock) {
  options.speed = Speed::kRealtime;
  FrontEnd front_end(machine, options);
  front_end.Start();
  int64_t wall_start = WallNs();
  int64_t virtual_start = machine.NowNs();
  RunFor(200'000'000);
  EXPECT_GE(WallNs() - wall_start, machine.NowNs() - virtual_start - FrontEnd::kTickNs);
}

// With nothing of its own due, the front end sleeps until its next turn instead of waking every
// few milliseconds of emulated time: an idle PC costs the host a few wake-ups a second. Half a
// second of 5 ms turns made a hundred.
TEST_F(FrontEndTest, RealtimeSleepsUntilSomethingOfItsOwnIsDue) {
  const std::pair<ScreenMode, long> rows[] = {
      // Twice the turns that are due, for a host that runs late: still far from a hundred.
      {ScreenMode::kNone, 2 * (500 / 100) + 5},  // a turn every 100 ms at the most
      {ScreenMode::kTty, 2 * (500 / 33) + 5},    // a redraw due every 33 ms
  };
  for (const auto& [screen, most_sleeps] : rows) {
    SCOPED_TRACE(int(screen));
    options.speed = Speed::kRealtime;
    options.screen = screen;
    FrontEnd front_end(machine, options);
    front_end.Start();
    RunFor(500'000'000);
    front_end.Stop();
    EXPECT_LE(front_end.TurnsTaken(), most_sleeps);
    EXPECT_GE(front_end.TurnsTaken(), 5);
  }
}

TEST_F(FrontEndTest, ShutDownSignalBecomesCtrlBreak) {
  machine.SetVector(bios::kCtrlBreakVector, &CountCtrlBreak);
  options.catch_signals = true;
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  FrontEnd front_end(machine, options);
  front_end.Start();
  ::raise(SIGTERM);
  RunFor(100'000'000);
  EXPECT_EQ(ctrl_break_calls, 1);
  EXPECT_EQ(BufferedKeys(), (std::vector<uint16_t>{0x0000}));
  front_end.Stop();

  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);  // put back as it was
}

TEST_F(FrontEndTest, SecondShutDownSignalEndsTheProcessAtOnce) {
  options.catch_signals = true;
  EXPECT_EXIT(
      {
        FrontEnd front_end(machine, options);
        front_end.Start();
        ::raise(SIGINT);
        ::raise(SIGINT);
      },
      ::testing::ExitedWithCode(128 + SIGINT), "");
}

TEST_F(FrontEndTest, TtyModeEntersAndLeavesTheFullScreenOnce) {
  options.screen = ScreenMode::kTty;
  options.take_over_terminal = true;
  machine.Video().Put(0, 0, 'R', 0x4F);
  {
    FrontEnd front_end(machine, options);
    front_end.Start();
    RunFor(100'000'000);
    front_end.Stop();
    front_end.Stop();
  }
  std::string out = output.Drain();
  std::string enter(terminal::TtyScreen::kEnterSequence);
  std::string leave(terminal::TtyScreen::kLeaveSequence);
  ASSERT_GT(out.size(), enter.size() + leave.size());
  EXPECT_EQ(out.substr(0, enter.size()), enter);
  EXPECT_EQ(out.substr(out.size() - leave.size()), leave);
  EXPECT_EQ(out.find(leave), out.size() - leave.size());
  EXPECT_NE(out.find("\x1b[38;5;231;48;5;124mR"), std::string::npos);
}

// A pseudo-terminal stands in for the user's terminal.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    }
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  int Slave() const { return slave_; }
  termios Modes() const {
    termios modes{};
    ::tcgetattr(slave_, &modes);
    return modes;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST_F(FrontEndTest, TerminalGetsRawKeysWithSignalsAndIsPutBack) {
  PseudoTerminal tty;
  ASSERT_GE(tty.Slave(), 0);
  termios before = tty.Modes();
  ASSERT_TRUE(before.c_lflag & ICANON);
  options.screen = ScreenMode::kText;
  options.input_fd = tty.Slave();
  options.take_over_terminal = true;
  FrontEnd front_end(machine, options);
  front_end.Start();
  termios during = tty.Modes();
  EXPECT_FALSE(during.c_lflag & ICANON);
  EXPECT_FALSE(during.c_lflag & ECHO);
  EXPECT_TRUE(during.c_lflag & ISIG);
  front_end.Stop();
  termios after = tty.Modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_cc[VSUSP], before.c_cc[VSUSP]);
}

}  // namespace
