// SPDX-License-Identifier: MIT
// The level meter's text for levels and states, the table of the figures a line is set up by,
// and the levels and figures it reads from the capture source of a device of the test's own.
#include "tools/level_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "platform/linebox/capture_settings.h"
#include "tests/platform/linebox/fake_capture.h"
#include "tools/level_meter_table.h"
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
       {-20, -40, true, {}},
       "line 3 " + Bar(35, -1) + "  -20.0 dBFS active threshold -40.0"},
      {"hum under it",
       {-50, -40, false, {}},
       "line 3 " + Bar(20, 25) + "  -50.0 dBFS idle   threshold -40.0"},
      {"just at the threshold covers the mark",
       {-40, -40, false, {}},
       "line 3 " + Bar(25, 25) + "  -40.0 dBFS idle   threshold -40.0"},
      {"silence at the VOX's floor",
       {-120, -40, false, {}},
       "line 3 " + Bar(0, 25) + " -120.0 dBFS idle   threshold -40.0"},
      {"full scale with the threshold at the top",
       {0, 0, true, {}},
       "line 3 " + Bar(45, -1) + "    0.0 dBFS active threshold 0.0"},
      {"gain past full scale stays in the bar",
       {6.5, -90, true, {}},
       "line 3 " + Bar(45, -1) + "    6.5 dBFS active threshold -90.0"},
      {"still active in the hold time, below",
       {-70, -35.5, true, {}},
       "line 3 " + Bar(10, 27) + "  -70.0 dBFS active threshold -35.5"},
  };
  for (const RowCase& row : rows) {
    EXPECT_EQ(tools::DrawMeterLine(3, row.line), row.expected) << row.what;
  }
}

TEST(MeterView, HeadsTheLinesWithTheDeviceOrItsFault) {
  tools::MeterView view{"alsa:cap", "S16_LE 8000 Hz, 2 channels", "", {{-20, -40, true, {}}, {}}};
  std::vector<std::string> text = tools::DrawMeter(view);
  ASSERT_EQ(text.size(), 3u + 3u);  // the table below: its heading and a row per line
  EXPECT_EQ(text[0], "alsa:cap  S16_LE 8000 Hz, 2 channels  - any key or Ctrl-C ends");
  EXPECT_EQ(text[1].substr(0, 7), "line 1 ");
  EXPECT_EQ(text[2].substr(0, 7), "line 2 ");
  view.description = "";
  view.fault = "No such device";
  EXPECT_EQ(tools::DrawMeter(view)[0],
            "alsa:cap  device failed: No such device (trying again)  - any key or Ctrl-C ends");
}

// The table's last line goes into the settings file as it stands; the lines above it are
// comments there.
TEST(LevelTable, SuggestsTheFloorPlusTheMarginInASettingThatCanBePasted) {
  const std::vector<tools::LineFigures> lines = {
      {-62.3, -12.04, 0}, {-81, -30, 0}, {-35, 0.2, 1234}, {-49.6, -6, 0}, {-4, 0.7, 99}};
  const std::vector<std::string> text = tools::DrawLevelTable(lines);
  ASSERT_EQ(text.size(), 1u + 5u + 2u + 1u) << ::testing::PrintToString(text);
  EXPECT_EQ(text[0], "# line  idle floor       peak  clipped  threshold");
  EXPECT_EQ(text[1], "# 1     -62.3 dBFS   -12.0 dBFS        0  -50");
  EXPECT_EQ(text[2], "# 2     -81.0 dBFS   -30.0 dBFS        0  -60");  // no lower than -60
  EXPECT_EQ(text[3], "# 3     -35.0 dBFS     0.2 dBFS     1234  -23");
  EXPECT_EQ(text[4], "# 4     -49.6 dBFS    -6.0 dBFS        0  -38");  // in whole dB
  EXPECT_EQ(text[5], "# 5      -4.0 dBFS     0.7 dBFS       99  0");    // no higher than 0
  EXPECT_EQ(text[6].rfind("# line 3: its idle floor is too high", 0), 0u) << text[6];
  EXPECT_EQ(text[7].rfind("# line 5: its idle floor is too high", 0), 0u) << text[7];
  EXPECT_EQ(text[8], "LINEBOX_VOX_DBFS=-50,-60,-23,-38,0");
  std::vector<double> values;
  std::string error;
  ASSERT_TRUE(linebox::ParseLineValues(text[8].substr(text[8].find('=') + 1),
                                       linebox::kLowestThresholdDbfs, 0, values, error))
      << error;
  EXPECT_EQ(values, (std::vector<double>{-50, -60, -23, -38, 0}));
}

// Before the first 100 ms there is no floor to set by: the rows say so and no setting is made.
TEST(LevelTable, NamesNoSettingUntilEveryLineHasAFloor) {
  const std::vector<std::string> text = tools::DrawLevelTable({{-62, -12, 0}, {{}, -90, 0}});
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(text[2], "# 2         - dBFS   -90.0 dBFS        0  -");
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
  tools::LevelMeter meter(Capture(-12, 10), "alsa:fake");
  meter.Advance(1'000'000'000);
  // A second of the box's lines, read at the device's 8000 Hz.
  EXPECT_NEAR(double(log.frames_read), 8000, 100);
  tools::MeterView view = meter.Look();
  EXPECT_EQ(view.device, "alsa:fake");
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
  tools::LevelMeter meter(Capture(-6, 0.5), "alsa:fake");
  meter.Advance(300'000'000);
  meter.Look();
  meter.Advance(1'000'000'000);
  EXPECT_NEAR(meter.Look().lines[0].level_dbfs, -6, 1.5);
  meter.Advance(1'200'000'000);
  EXPECT_LT(meter.Look().lines[0].level_dbfs, -60);
}

// The floor is the line's idle level of the last minute, whatever calls there were meanwhile;
// the peak and the clipped samples are those of everything since the start. A 1 kHz tone stands
// in for each level, so the figures are known exactly.
TEST_F(MeterOnFakeDevice, FiguresAreTheIdleFloorOfTheLastMinuteThePeakAndTheClippedSamples) {
  struct Row {
    const char* what;
    double seconds;
    std::function<float(double)> signal;
    std::optional<double> floor_dbfs;
    double peak_dbfs;
    bool clipped;
  };
  const auto tone = [](double dbfs, double t) { return linebox_test::Sine(1000, dbfs, t); };
  const Row rows[] = {
      {"a call over idle noise", 10, [&](double t) { return tone(t >= 2 && t < 5 ? -12 : -60, t); },
       -60, -12, false},
      {"the quiet start has left the last minute", 80,
       [&](double t) { return tone(t < 20 ? -70 : -45, t); }, -45, -45, false},
      // The band limit rounds the clipped tops off and overshoots: past full scale still.
      {"a line driven past full scale", 3,
       [&](double t) { return std::clamp(tone(6, t), -1.0f, 1.0f); }, std::nullopt, 0.5, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    linebox_test::FakeCaptureLog fresh_log;
    plan = {};
    plan.channels = 1;
    plan.signal = [&row](int, double t) { return row.signal(t); };
    linebox::CaptureSettings capture;
    capture.device = "fake";
    capture.open = linebox_test::FakeOpener(plan, fresh_log);
    std::string error;
    ASSERT_TRUE(linebox::ResolveCapture(capture, error)) << error;
    tools::LevelMeter meter(capture, "alsa:fake");
    meter.Advance(int64_t(row.seconds * 1e9));
    const std::vector<tools::LineFigures> figures = meter.Figures();
    ASSERT_EQ(figures.size(), 1u);
    ASSERT_TRUE(figures[0].floor_dbfs.has_value());
    if (row.floor_dbfs) {
      EXPECT_NEAR(*figures[0].floor_dbfs, *row.floor_dbfs, 0.6);
    }
    EXPECT_NEAR(figures[0].peak_dbfs, row.peak_dbfs, 0.3);
    EXPECT_EQ(figures[0].clipped > 0, row.clipped) << figures[0].clipped;
  }
}

}  // namespace
}  // namespace tools_test
