// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

#include "platform/pc/cost_model.h"
#include "platform/pc/pc.h"
#include "tests/platform/dos/dos_fixture.h"

namespace {

using dos_test::DosTest;
using dos_test::LocalSeconds;

class DosClockTest : public DosTest {
 protected:
  DosClockTest() : DosTest(LocalSeconds(2018, 12, 31, 23, 59, 58)) {}
};

TEST_F(DosClockTest, DateAndTimeComeFromTheEmulatedClock) {
  RunFor(1.25);
  dos::Date date;
  dos::Time time;
  dos::GetDate(date);
  dos::GetTime(time);
  EXPECT_EQ(date.year, 2018);
  EXPECT_EQ(date.month, 12);
  EXPECT_EQ(date.day, 31);
  EXPECT_EQ(date.day_of_week, 1);
  EXPECT_EQ(time.hour, 23);
  EXPECT_EQ(time.minute, 59);
  EXPECT_EQ(time.second, 59);
  EXPECT_EQ(time.hundredths, 25);
  RunFor(1);
  dos::GetDate(date);
  dos::GetTime(time);
  EXPECT_EQ(date.year, 2019);
  EXPECT_EQ(date.month, 1);
  EXPECT_EQ(date.day, 1);
  EXPECT_EQ(date.day_of_week, 2);
  EXPECT_EQ(time.hour, 0);
  EXPECT_EQ(time.second, 0);
}

using DosSystemTest = DosTest;

int ticks_seen = 0;
void CountTick() {
  ++ticks_seen;
  pc::Out8(0x20, 0x20);
}

TEST_F(DosSystemTest, EveryServiceCostsItsTimeAndIsAnInterruptPoint) {
  uint16_t handle;
  dos::SearchRec rec;
  const std::tuple<const char*, std::function<void()>, int64_t> rows[] = {
      {"GetTime",
       [] {
         dos::Time t;
         dos::GetTime(t);
       },
       pc::cost::kDosClockNs},
      {"SetIntVec", [] { dos::SetIntVec(0x60, nullptr); }, pc::cost::kDosCallNs},
      {"ChangeDir", [] { dos::ChangeDir("C:\\"); }, pc::cost::kDosChangeDirNs},
      {"MakeDir", [] { dos::MakeDir("C:\\1"); }, pc::cost::kDosMakeDirNs},
      {"FindFirst", [&] { dos::FindFirst("C:\\*.*", 0x3F, rec); }, pc::cost::kDosFindNs},
      {"CreateFile", [&] { dos::CreateFile("C:\\A.1", handle); }, pc::cost::kDosCreateNs},
      {"WriteFile", [&] { dos::WriteFile(handle, "12345", 5); },
       pc::cost::kDosWriteNs + 5 * pc::cost::kDosWriteByteNs},
      {"CloseFile", [&] { dos::CloseFile(handle); }, pc::cost::kDosCloseNs},
      {"EraseFile", [] { dos::EraseFile("C:\\A.1"); }, pc::cost::kDosEraseNs},
  };
  // With interrupts off nothing but the service itself moves the clock.
  machine.SetInterruptFlag(false);
  for (const auto& [name, call, cost_ns] : rows) {
    int64_t before = machine.NowNs();
    call();
    EXPECT_EQ(machine.NowNs() - before, cost_ns) << name;
  }
  machine.SetInterruptFlag(true);
  ticks_seen = 0;
  dos::SetIntVec(8, &CountTick);
  EXPECT_EQ(dos::GetIntVec(8), &CountTick);
  EXPECT_EQ(machine.Vector(8), &CountTick);
  // Two seconds of nothing but directory changes take the 36.4 timer ticks of that time.
  int64_t start_ns = machine.NowNs();
  while (machine.NowNs() < start_ns + 2 * kSecondNs) dos::ChangeDir("C:\\");
  EXPECT_GE(ticks_seen, 36);
  EXPECT_LE(ticks_seen, 37);
}

TEST_F(DosSystemTest, HeapMemoryIsCountedAgainstWhatIsFreeAndComesZeroed) {
  Boot([](dos::KernelOptions& options) { options.free_memory_bytes = 1000; });
  auto* first = static_cast<uint8_t*>(dos::GetMem(600));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first[0] | first[599], 0);
  std::memset(first, 0xAA, 600);
  EXPECT_EQ(dos::GetMem(401), nullptr);
  EXPECT_NE(dos::GetMem(393), nullptr);  // takes 400 in 8-byte granules
  EXPECT_EQ(dos::GetMem(1), nullptr);
}

TEST_F(DosSystemTest, CommandLineAndEnvironmentAreTheProgramsOwn) {
  std::map<std::string, std::string> env{{"LINEREC_EXIT_CODE", "1234"}};
  Boot([&](dos::KernelOptions& options) {
    options.args = {"4", "extra"};
    options.environment = [&](const char* name) -> const char* {
      auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    };
  });
  EXPECT_EQ(dos::ParamCount(), 2);
  EXPECT_EQ(dos::ParamStr(1), "4");
  EXPECT_EQ(dos::ParamStr(2), "extra");
  EXPECT_EQ(dos::ParamStr(3), "");
  EXPECT_EQ(dos::ParamStr(0), "");
  EXPECT_EQ(dos::GetEnv("LINEREC_EXIT_CODE"), "1234");
  EXPECT_EQ(dos::GetEnv("PATH"), "");
}

}  // namespace
