// SPDX-License-Identifier: MIT
// The recorder's screen (frame, panels, status fields, clock, blinking box state) and its
// keyboard (the exit code, Esc, Ctrl-Break, keys that must not count).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/bios/bios.h"
#include "platform/computer/screen_dump.h"
#include "platform/host/dos_datetime.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "platform/pc/text_video.h"
#include "platform/terminal/keystroke.h"
#include "tests/support/recorder_world.h"

namespace recorder_test {
namespace {

struct Cells {
  std::string text;
  std::vector<uint8_t> attrs;
};

Cells Row(World& world, int row) {
  Cells cells{world.ScreenText(row, 1, 80), {}};
  for (int column = 1; column <= 80; ++column) cells.attrs.push_back(world.ScreenAttr(row, column));
  return cells;
}

// Whole screens against the pictures in tests/golden/ (how to renew them: its README).
struct GoldenScreen {
  const char* name;
  const char* box_script;  // "" for no box at all
  double at_seconds;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RecorderConsole, WholeScreensMatchTheirGoldenPictures) {
  const std::vector<GoldenScreen> screens = {
      {"idle", "100 1 1 quiet\n", 3.0},
      {"calls", "1 1 20 noise:1\n1.5 4 20 tone:440\n2 8 1 noise:8\n3.9 6 1 noise:6\n", 4.0},
      {"box_failed", "", 4.0},
  };
  const bool renew = std::getenv("LINEREC_RENEW_GOLDEN") != nullptr;
  for (const GoldenScreen& screen : screens) {
    SCOPED_TRACE(screen.name);
    World world;
    world.SetClock(kDefaultClock + 7);
    if (*screen.box_script) world.BoxScript(screen.box_script);
    std::string dump;
    world.Computer().At(screen.at_seconds, [&] {
      dump = computer::FormatScreenDump(world.Computer().Machine().Video().Cells());
    });
    world.RunAndExitAt(screen.at_seconds + 0.5);
    std::string golden_path =
        std::string(LINEREC_SOURCE_DIR) + "/tests/golden/" + screen.name + ".screen";
    if (renew) std::ofstream(golden_path, std::ios::binary) << dump;
    EXPECT_EQ(dump, ReadFile(golden_path));
  }
}

struct ClockRow {
  const char* start;
  const char* shown_prefix;  // all but the seconds
  std::set<std::string> seconds;
};

TEST(RecorderConsole, ClockPadsEveryNumberWithABlank) {
  const std::vector<ClockRow> rows = {
      {"1999-12-21T14:35:49", "21.12.99  14:35:", {"49", "50", "51"}},
      {"2005-03-07T09:04:04", " 7. 3. 5   9: 4:", {" 4", " 5", " 6"}},
      {"2010-10-10T23:59:10", "10.10.10  23:59:", {"10", "11", "12"}},
  };
  for (const ClockRow& row : rows) {
    World world;
    world.SetClock(host::LocalSecondsFromCivil(*host::ParseIsoLocal(row.start)));
    std::string clock;
    world.Computer().At(1.5, [&] { clock = world.ScreenText(1, 61, 18); });
    world.RunAndExitAt(2.0);
    EXPECT_EQ(clock.substr(0, 16), row.shown_prefix) << row.start;
    EXPECT_EQ(row.seconds.count(clock.substr(16)), 1u) << clock;
  }
}

// The box-state text lies on the frame: frame characters, then blanks, then the text, each
// phase 11 ticks.
TEST(RecorderConsole, BoxStateBlinksOnTheTopEdge) {
  for (bool box_present : {true, false}) {
    World world;
    if (box_present) world.BoxScript("100 1 1 quiet\n");
    std::vector<Cells> states;
    std::vector<double> times;
    for (double t = 0.3; t < 4.0; t += 0.005) {
      world.Computer().At(t, [&, t] {
        Cells now{world.ScreenText(1, 30, 11), {}};
        for (int c = 30; c <= 40; ++c) now.attrs.push_back(world.ScreenAttr(1, c));
        if (states.empty() || states.back().text != now.text || states.back().attrs != now.attrs) {
          states.push_back(now);
          times.push_back(t);
        }
      });
    }
    world.RunAndExitAt(4.0);
    ASSERT_GE(states.size(), 5u);
    EXPECT_EQ(states[0].text, std::string(11, char(0xCD)));
    EXPECT_EQ(states[1].text, std::string(11, ' '));
    EXPECT_EQ(states[1].attrs, std::vector<uint8_t>(11, 0x1F));
    // Without a box the status line never moves: failed after 31 ticks, before the 2nd phase.
    Cells shown = box_present ? Cells{Cp866(" Работа  P "), std::vector<uint8_t>(11, 0x2F)}
                              : Cells{Cp866(" Авария  P "), std::vector<uint8_t>(11, 0x4E)};
    size_t last = states.size() - 1;
    size_t shown_index = box_present ? 2 : last - (last % 2 == 0 ? 0 : 1);
    EXPECT_EQ(states[shown_index].text, shown.text);
    EXPECT_EQ(states[shown_index].attrs, shown.attrs);
    EXPECT_NEAR(times[3] - times[2], 11 * 0.0549, 0.03);
  }
}

TEST(RecorderConsole, ShutDownClearsTheScreenInTheColoursFoundAtStart) {
  World world;
  world.RunAndExitAt(1.0);
  for (int row = 1; row <= 25; ++row) {
    Cells cells = Row(world, row);
    EXPECT_EQ(cells.text, std::string(80, ' '));
    EXPECT_EQ(cells.attrs, std::vector<uint8_t>(80, 0x07));
  }
}

struct KeyRow {
  const char* name;
  std::vector<std::string> keys;
  bool ends;
};

TEST(RecorderKeyboard, OnlyTheExitCodeAndEnterEndTheRecorder) {
  const std::vector<KeyRow> rows = {
      {"code", {"1 5837<Enter>"}, true},
      {"keypad Enter", {"1 5837<KPEnter>"}, true},
      {"wrong digit", {"1 5838<Enter>"}, false},
      {"one digit more", {"1 15837<Enter>"}, false},
      {"keypad digits", {"1 <KP5><KP8><KP3><KP7><Enter>"}, false},
      {"letters between", {"1 5a8b3c7<Enter>"}, true},
      {"Esc discards", {"1 58<Esc>5837<Enter>"}, true},
      {"Esc in the middle", {"1 5<Esc>837<Enter>"}, false},
      {"wrong, then right", {"1 1234<Enter>", "3 5837<Enter>"}, true},
      {"Enter alone, then code", {"1 <Enter>", "2 5837<Enter>"}, true},
      {"30 digits are emptied",
       {"1 111111111111111111111111111111"
        "5837<Enter>"},
       true},
      {"29 digits then code",
       {"1 11111111111111111111111111111"
        "5837<Enter>"},
       false},
      {"digits without Enter", {"1 5837"}, false},
  };
  for (const KeyRow& row : rows) {
    World world;
    for (const std::string& line : row.keys) world.Keys(line);
    world.Computer().PowerOffAt(12.0);
    int status = world.Run();
    EXPECT_EQ(status, row.ends ? 0 : computer::DosComputer::kPoweredOff) << row.name;
    pc::Machine& machine = world.Computer().Machine();
    pc::MachineScope scope(machine);
    EXPECT_EQ(pc::PeekWord(bios::kDataSegment, bios::kKeyboardHead),
              pc::PeekWord(bios::kDataSegment, bios::kKeyboardTail))
        << row.name;
  }
}

// Ctrl-Break (what the terminal sends on SIGINT) takes the regular road out: the call in
// progress is written and closed, vectors and masks are given back. Ctrl-C does nothing.
TEST(RecorderKeyboard, CtrlBreakShutsDownInOrderAndCtrlCDoesNothing) {
  World world;
  world.BoxScript("1 1 30 noise:4\n");
  pc::Machine& machine = world.Computer().Machine();
  pc::InterruptHandler timer = machine.Vector(8);
  pc::InterruptHandler keyboard = machine.Vector(9);
  terminal::Keystroke ctrl_c{{0x1D, 0x2E}, {0xAE, 0x9D}};
  terminal::ScheduleKeystroke(machine, ctrl_c, 2'000'000'000);
  terminal::Keystroke ctrl_break{terminal::ScanCodesForCtrlBreak(), {}};
  terminal::ScheduleKeystroke(machine, ctrl_break, 4'000'000'000);
  world.Computer().PowerOffAt(20.0);
  EXPECT_EQ(world.Run(), 0);
  EXPECT_GT(machine.NowNs(), 4'000'000'000);
  EXPECT_LT(machine.NowNs(), 5'000'000'000);
  EXPECT_EQ(machine.Vector(8), timer);
  EXPECT_EQ(machine.Vector(9), keyboard);
  std::vector<RecordingFile> files = world.Recordings(0);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GT(files[0].decoded.samples.size(), 2u * 7860);
}

}  // namespace
}  // namespace recorder_test
