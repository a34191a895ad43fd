// SPDX-License-Identifier: MIT
#include "platform/computer/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/keyboard_controller.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "platform/pc/pic.h"
#include "tests/platform/terminal/scan_codes.h"
#include "tests/support/temp_folder.h"

namespace {

using terminal_test::Bytes;
using Codes = std::vector<uint8_t>;

Codes AllBytes(const computer::KeyScript& script) {
  Codes bytes;
  for (const computer::KeyScript::Entry& entry : script.entries) {
    Codes more = Bytes(entry.keys);
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  return bytes;
}

TEST(KeyScriptParse, InlineLinesWithTimesAndNamedKeys) {
  std::string error;
  auto script = computer::ParseKeyScript("1 5<Enter>; 2.5 aB <kpenter><KP0>", error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->entries.size(), 2u);
  EXPECT_DOUBLE_EQ(script->entries[0].at_seconds, 1.0);
  EXPECT_DOUBLE_EQ(script->entries[1].at_seconds, 2.5);
  EXPECT_EQ(Bytes(script->entries[0].keys), (Codes{0x06, 0x86, 0x1C, 0x9C}));
  EXPECT_EQ(Bytes(script->entries[1].keys),
            (Codes{0x1E, 0x9E, 0x2A, 0x30, 0xB0, 0xAA, 0xE0, 0x1C, 0xE0, 0x9C, 0x52, 0xD2}));
}

TEST(KeyScriptParse, EveryNamedKeyOfTheSettingIsKnown) {
  std::string error;
  auto script = computer::ParseKeyScript(
      "0 <Esc><Space><Enter><KPEnter><KP0><KP1><KP2><KP3><KP4><KP5><KP6><KP7><KP8><KP9>", error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(AllBytes(*script), (Codes{0x01, 0x81, 0x39, 0xB9, 0x1C, 0x9C, 0xE0, 0x1C, 0xE0, 0x9C,
                                      0x52, 0xD2, 0x4F, 0xCF, 0x50, 0xD0, 0x51, 0xD1, 0x4B, 0xCB,
                                      0x4C, 0xCC, 0x4D, 0xCD, 0x47, 0xC7, 0x48, 0xC8, 0x49, 0xC9}));
}

TEST(KeyScriptParse, FileWithCommentsAndBlankLines) {
  test_support::TempFolder folder;
  std::string path = folder.Write("keys.txt", "# the exit code\n\n  3 5837\r\n4 <Enter>\n");
  std::string error;
  auto script = computer::ParseKeyScript("@" + path, error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->entries.size(), 2u);
  EXPECT_EQ(AllBytes(*script), (Codes{0x06, 0x86, 0x09, 0x89, 0x04, 0x84, 0x08, 0x88, 0x1C, 0x9C}));
}

TEST(KeyScriptParse, EmptyScriptHasNoKeys) {
  std::string error;
  auto script = computer::ParseKeyScript("", error);
  ASSERT_TRUE(script);
  EXPECT_TRUE(script->entries.empty());
}

struct BadScript {
  std::string text;
  std::string error_start;
};

class KeyScriptErrors : public ::testing::TestWithParam<BadScript> {};

TEST_P(KeyScriptErrors, NameTheLine) {
  std::string error;
  EXPECT_FALSE(computer::ParseKeyScript(GetParam().text, error));
  EXPECT_EQ(error.substr(0, GetParam().error_start.size()), GetParam().error_start) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, KeyScriptErrors,
    ::testing::Values(BadScript{"1 <Foo>", "line 1: unknown key '<Foo>'"},
                      BadScript{"1 5;x 6", "line 2: expected SECONDS KEYS"},
                      BadScript{"1 5\n\n-1 6", "line 3: expected SECONDS KEYS"},
                      BadScript{"1e3 5", "line 1: expected SECONDS KEYS"},
                      BadScript{"2", "line 1: no keys after the time"},
                      BadScript{"2 <Enter", "line 1: '<Enter' has no closing '>'"},
                      BadScript{"1 5;2 5-8", "line 2: '-' is not a key"},
                      BadScript{"@", "no file named after '@'"},
                      BadScript{"@/nonexistent/keys.txt", "cannot read '/nonexistent/keys.txt'"}));

TEST(KeyScriptParse, FileErrorsNameTheFileAndLine) {
  test_support::TempFolder folder;
  std::string path = folder.Write("keys.txt", "1 5\n2 <Nope>\n");
  std::string error;
  EXPECT_FALSE(computer::ParseKeyScript("@" + path, error));
  EXPECT_EQ(error, path + " line 2: unknown key '<Nope>'");
}

// A keyboard handler of our own on vector 9, as a program without the BIOS would have.
struct Seen {
  int64_t at_ns;
  uint8_t code;
};
std::vector<Seen> seen;

void RecordScanCode() {
  seen.push_back({pc::Machine::Current().NowNs(), pc::In8(pc::kKeyboardDataPort)});
  pc::Out8(pc::kMasterCommandPort, pc::kNonSpecificEoi);
}

class KeyScriptTyping : public ::testing::Test {
 protected:
  KeyScriptTyping() {
    seen.clear();
    machine.SetVector(pc::kMasterVectorBase + pc::kKeyboardIrq, &RecordScanCode);
    pc::Out8(pc::kMasterMaskPort, uint8_t(~(1 << pc::kKeyboardIrq)));
  }
  pc::Machine machine;
  pc::MachineScope scope{machine};
};

TEST_F(KeyScriptTyping, KeysReachPort60AtTheirTimesHeldFortyMillisecondsATenthApart) {
  std::string error;
  auto script = computer::ParseKeyScript("1 aB<KPEnter>;3 <Esc>", error);
  ASSERT_TRUE(script) << error;
  computer::ScheduleKeyScript(machine, *script);
  machine.RunUntil(4'000'000'000);

  Codes codes;
  for (const Seen& s : seen) codes.push_back(s.code);
  EXPECT_EQ(codes, (Codes{0x1E, 0x9E, 0x2A, 0x30, 0xB0, 0xAA, 0xE0, 0x1C, 0xE0, 0x9C, 0x01, 0x81}));
  // The first byte of each press and release, and when it came: the keyboard sends a byte
  // about a millisecond after the previous one was read.
  struct Expected {
    size_t index;
    int64_t at_ns;
  };
  for (Expected e :
       {Expected{0, 1'000'000'000}, Expected{1, 1'040'000'000}, Expected{2, 1'100'000'000},
        Expected{4, 1'140'000'000}, Expected{6, 1'200'000'000}, Expected{8, 1'240'000'000},
        Expected{10, 3'000'000'000}, Expected{11, 3'040'000'000}}) {
    ASSERT_LT(e.index, seen.size());
    EXPECT_GE(seen[e.index].at_ns, e.at_ns) << e.index;
    EXPECT_LT(seen[e.index].at_ns, e.at_ns + 1'000'000) << e.index;
  }
  EXPECT_LT(seen[3].at_ns, seen[2].at_ns + 2'000'000);  // Shift and B within one press
}

}  // namespace
