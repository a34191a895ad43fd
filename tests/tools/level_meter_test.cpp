// SPDX-License-Identifier: MIT
// The level meter's text for levels and states, and the levels it reads from the capture source
// of a device of the test's own.
#include "tools/level_meter.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/linebox/fake_capture.h"
#include "tools/level_meter_view.h"

namespace tools_test {
namespace {

// A bar of `filled` cells of 45, with the threshold's mark at cell `mark` (-1: covered).
std::string Bar(int filled, int mark) {
  std::string bar = std::string(size_t(filled), '#') + std::string(size_t(45 - filled), '-');
  if (mark >= 0) bar[size_t(mark)] = '|';
  return "[" + bar + "]";
}

struct RowCase {
  const char* what;
  tools::MeterLine line;
  std::string expected;
};

TEST(MeterRow, ShowsTheLevelAgainstTheThresholdAndTheVoxState) {
  const RowCase rows[] = {
      {"speech over the threshold",
       {-20, -40, true},
       "line 3 " + Bar(35, -1) + "  -20.0 dBFS active threshold -40.0"},
      {"hum under it",
       {-50, -40, false},
       "line 3 " + Bar(20, 25) + "  -50.0 dBFS idle   threshold -40.0"},
      {"just at the threshold covers the mark",
       {-40, -40, false},
       "line 3 " + Bar(25, 25) + "  -40.0 dBFS idle   threshold -40.0"},
      {"silence at the VOX's floor",
       {-120, -40, false},
       "line 3 " + Bar(0, 25) + " -120.0 dBFS idle   threshold -40.0"},
      {"full scale with the threshold at the top",
       {0, 0, true},
       "line 3 " + Bar(45, -1) + "    0.0 dBFS active threshold 0.0"},
      {"gain past full scale stays in the bar",
       {6.5, -90, true},
       "line 3 " + Bar(45, -1) + "    6.5 dBFS active threshold -90.0"},
      {"still active in the hold time, below",
       {-70, -35.5, true},
       "line 3 " + Bar(10, 27) + "  -70.0 dBFS active threshold -35.5"},
  };
  for (const RowCase& row : rows) {
    EXPECT_EQ(tools::DrawMeterLine(3, row.line), row.expected) << row.what;
  }
}

TEST(MeterView, HeadsTheLinesWithTheDeviceOrItsFault) {
  tools::MeterView view{"cap", "S16_LE 8000 Hz, 2 channels", "", {{-20, -40, true}, {}}};
  std::vector<std::string> text = tools::DrawMeter(view);
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(text[0], "alsa:cap  S16_LE 8000 Hz, 2 channels  - any key or Ctrl-C ends");
  EXPECT_EQ(text[1].substr(0, 7), "line 1 ");
  EXPECT_EQ(text[2].substr(0, 7), "line 2 ");
  view.description = "";
  view.fault = "No such device";
  EXPECT_EQ(tools::DrawMeter(view)[0],
            "alsa:cap  device failed: No such device (trying again)  - any key or Ctrl-C ends");
}

class MeterOnFakeDevice : public ::testing::Test {
 protected:
  // Two channels: a tone at `tone_dbfs` for the first `tone_s` seconds on the first, nothing on
  // the second.
  linebox::CaptureSettings Capture(double tone_dbfs, double tone_s) {
    plan.channels = 2;
    plan.signal = [tone_dbfs, tone_s](int channel, double seconds) {
      return channel == 0 && seconds < tone_s ? linebox_test::Sine(1000, tone_dbfs, seconds) : 0.0f;
    };
    linebox::CaptureSettings capture;
    capture.device = "fake";
    capture.open = linebox_test::FakeOpener(plan, log);
    std::string error;
    EXPECT_TRUE(linebox::ResolveCapture(capture, error)) << error;
    return capture;
  }

  linebox_test::FakeCapturePlan plan;
  linebox_test::FakeCaptureLog log;
};

TEST_F(MeterOnFakeDevice, ReadsTheLinesAtTheBoxsPaceWithTheirVox) {
  tools::LevelMeter meter(Capture(-12, 10));
  meter.Advance(1'000'000'000);
  // A second of the box's lines, read at the device's 8000 Hz.
  EXPECT_NEAR(double(log.frames_read), 8000, 100);
  tools::MeterView view = meter.Look();
  EXPECT_EQ(view.device, "fake");
  ASSERT_EQ(view.lines.size(), 2u);
  EXPECT_NEAR(view.lines[0].level_dbfs, -12, 1.5);
  EXPECT_TRUE(view.lines[0].active);
  EXPECT_EQ(view.lines[0].threshold_dbfs, -40);
  EXPECT_LT(view.lines[1].level_dbfs, -90);
  EXPECT_FALSE(view.lines[1].active);
}

// A syllable between two looks still shows at the second; the look after that has the line's
// level as it is then.
TEST_F(MeterOnFakeDevice, ShowsTheLoudestSinceTheLastLook) {
  tools::LevelMeter meter(Capture(-6, 0.5));
  meter.Advance(300'000'000);
  meter.Look();
  meter.Advance(1'000'000'000);
  EXPECT_NEAR(meter.Look().lines[0].level_dbfs, -6, 1.5);
  meter.Advance(1'200'000'000);
  EXPECT_LT(meter.Look().lines[0].level_dbfs, -60);
}

}  // namespace
}  // namespace tools_test
