// stage's chart layer: ticks at nice steps and their cross-fade, label text, dates,
// autoscaled bounds and a followed range, the layout arithmetic, the mirror of the
// plug-in's ranges, the scene statements, and the text a laid-out chart draws, read back
// through the recording device.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "linova/ChartCommands.h"
#include "RecordingDevice.h"
#include "TempFolder.h"
#include "chrome/Autoscale.h"
#include "chrome/ChartLayer.h"
#include "chrome/Dates.h"
#include "chrome/Labels.h"
#include "chrome/Layout.h"
#include "chrome/Ticks.h"
#include "TableDates.h"

using namespace host;
using namespace host::chrome;

namespace {

struct TickCase {
    const char *What;
    double Min, Max, Pixels, Spacing;
    bool Dates;
    std::vector<std::pair<double, float>> Expected; // value, alpha
};

std::vector<std::pair<double, float>> Of(const std::vector<Tick> &ticks) {
    std::vector<std::pair<double, float>> out;
    for (const Tick &t : ticks) out.emplace_back(t.Value, t.Alpha);
    return out;
}

double Year(int y, int m = 1, int d = 1) { return FractionalYear({y, m, d, 0, 0, 0}); }

} // namespace

TEST(Ticks, StandAtTheFinestNiceStepThatLeavesTheWantedSpacing) {
    const std::vector<TickCase> cases = {
        // 2 px a unit: 20 would be 40 px apart, 50 is 100 px apart.
        {"prices", 0, 350, 700, 50, false, {{0, 1}, {50, 1}, {100, 1}, {150, 1}, {200, 1}, {250, 1}, {300, 1}, {350, 1}}},
        // 35 px a year: every 2 years is 70 px, every 5 years 175 px.
        {"years", 1990, 2022, 1120, 150, false,
         {{1990, 1}, {1995, 1}, {2000, 1}, {2005, 1}, {2010, 1}, {2015, 1}, {2020, 1}}},
        // 100 px a unit and 106.4 wanted: the 1-step falls just short.
        {"just short", 0, 4, 400, 100 / 0.94, false, {{0, 1}, {2, 1}, {4, 1}}},
        // 0 lies 0.04 units = 4 px outside: half faded over the 8 px.
        {"outside", 0.04, 3.04, 300, 150, false, {{0, 0.5f}, {2, 1}}},
        // 1000 px a year: months are 83 px apart, quarters 250.
        {"quarters", 2004, 2005, 1000, 100, true,
         {{2004, 1}, {Year(2004, 4), 1}, {Year(2004, 7), 1}, {Year(2004, 10), 1}, {2005, 1}}},
        {"no span", 5, 5, 500, 50, false, {}},
        {"not a number", NAN, 1, 500, 50, false, {}},
    };
    for (const TickCase &c : cases) {
        TickRequest r;
        r.Min = c.Min, r.Max = c.Max, r.Pixels = c.Pixels, r.Dates = c.Dates;
        const double spacing = c.Spacing;
        r.Spacing = [spacing](const TickStep &) { return spacing; };
        const auto got = Of(ChooseTicks(r));
        ASSERT_EQ(got.size(), c.Expected.size()) << c.What;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.Expected[i].first, 1e-9) << c.What << " tick " << i;
            EXPECT_NEAR(got[i].second, c.Expected[i].second, 1e-3) << c.What << " tick " << i;
        }
    }
}

TEST(Ticks, ANewStepFadesInWhileTheOldFadesOutAndARangeAtRestShowsOne) {
    TickRequest r;
    r.Max = 4, r.Pixels = 400;
    r.Spacing = [](const TickStep &) { return 60.0; };
    StepFade fade;
    fade.Update(WantedStep(r), 0);
    EXPECT_EQ(fade.To().Number, 1) << "100 px a unit";
    r.Max = 8; // 50 px a unit: steps of 2
    fade.Update(WantedStep(r), 1000);
    EXPECT_EQ(fade.From().Number, 1);
    EXPECT_EQ(fade.To().Number, 2);
    EXPECT_FLOAT_EQ(fade.Mix(1150), 0.5f) << "halfway through the 300 ms";
    const auto mid = Of(BlendTicks(r, fade.From(), fade.To(), fade.Mix(1150)));
    ASSERT_EQ(mid.size(), 9u);
    EXPECT_FLOAT_EQ(mid[1].second, 0.5f) << "1 leaves";
    EXPECT_FLOAT_EQ(mid[2].second, 1.0f) << "2 is on both steps";
    EXPECT_FLOAT_EQ(fade.Mix(1300), 1.0f);
    fade.Update(WantedStep(r), 1400);
    EXPECT_FLOAT_EQ(fade.Mix(1400), 1.0f) << "the same step: nothing fades";
    EXPECT_EQ(Of(BlendTicks(r, fade.From(), fade.To(), fade.Mix(5000))).size(), 5u) << "0, 2, 4, 6, 8";
}

TEST(Labels, AreWrittenAsAChartReaderExpects) {
    AxisLook plain, si, percent, money, ppm, dates;
    si.Kind = LabelKind::SI;
    percent.Kind = LabelKind::Percent;
    money.Prefix = "$";
    ppm.Suffix = " ppm";
    dates.Dates = true;
    TickStep five, fifty, hundredth, half, thousand, million, month, quarter, year;
    five.Number = 5, fifty.Number = 50, hundredth.Number = 0.05, half.Number = 0.5, thousand.Number = 200;
    million.Number = 1e6, year.Number = 5, month.Months = 1, quarter.Months = 3;
    const struct {
        double Value;
        TickStep Step;
        const AxisLook &Look;
        const char *Text;
    } cases[] = {
        {1990, five, plain, "1990"},         {0, fifty, plain, "0"},
        {350, fifty, plain, "350"},          {0.25, hundredth, plain, "0.25"},
        {-50, fifty, plain, "-50"},          {12500, fifty, plain, "12,500"},
        {-1234567, fifty, plain, "-1,234,567"}, {-1e-12, half, plain, "0.0"},
        {1200, thousand, si, "1.2k"},        {3e6, million, si, "3M"},
        {0.25, hundredth, percent, "25%"},   {-50, fifty, money, "-$50"},
        {380, fifty, ppm, "380 ppm"},        {Year(2004, 7), month, dates, "Jul 2004"},
        {Year(2004, 4), quarter, dates, "Q2 2004"}, {1995, year, dates, "1995"},
    };
    for (const auto &c : cases) EXPECT_EQ(FormatLabel(c.Value, c.Step, c.Look), c.Text) << c.Value;
}

TEST(Dates, FractionalYearsRoundTripAndFormatInEnglish) {
    EXPECT_DOUBLE_EQ(Year(2004, 8, 19), 2004 + 231 / 366.0);
    const CivilTime t = CivilFromFractionalYear(Year(2003, 9, 19) + 14.5 / 24 / 365);
    EXPECT_EQ(FormatCivil(t, "%d-%b-%y %H:%M"), "19-Sep-03 14:30");
    EXPECT_EQ(FormatCivil(CivilFromFractionalYear(2005 - 1e-12), "%Y-%m-%d"), "2005-01-01") << "rounded to the second";
}

// A date read from a table becomes a fractional year that the axes turn back into that very
// date, to the second, and a tick placed at that date lies exactly on the value read: leap
// days, year ends, the century years 1900 and 2100 (not leap) and 2000 (leap), times of day,
// and zones that move the moment into another day or year (labels are in UTC).
TEST(Dates, ADateReadFromATableComesBackAsThatDate) {
    struct Case {
        const char *Field, *Format; // Format "" for the forms read unaided
        const char *Date;           // %Y-%m-%d %H:%M:%S
    } cases[] = {
        {"2004-02-29", "", "2004-02-29 00:00:00"},
        {"2004-03-01", "", "2004-03-01 00:00:00"},
        {"2000-02-29T23:59:59", "", "2000-02-29 23:59:59"},
        {"2000-12-31T23:59:59", "", "2000-12-31 23:59:59"},
        {"2001-01-01", "", "2001-01-01 00:00:00"},
        {"1900-02-28 12:00", "", "1900-02-28 12:00:00"},
        {"1900-03-01", "", "1900-03-01 00:00:00"},
        {"1900-12-31T23:59:59", "", "1900-12-31 23:59:59"},
        {"2100-02-28T06:30:15", "", "2100-02-28 06:30:15"},
        {"2100-03-01", "", "2100-03-01 00:00:00"},
        {"2100-12-31T23:59:59Z", "", "2100-12-31 23:59:59"},
        {"1999-12-31T23:59:59", "", "1999-12-31 23:59:59"},
        {"2100-02", "", "2100-02-01 00:00:00"},
        {"2003-12-31T23:30:00-0100", "", "2004-01-01 00:30:00"},
        {"2001-01-01T00:30:00+01:00", "", "2000-12-31 23:30:00"},
        {"2004-02-28T22:00:00-03:00", "", "2004-02-29 01:00:00"},
        {"20000229", "", "2000-02-29 00:00:00"},
        {"19001231", "", "1900-12-31 00:00:00"},
        {"29/02/2096 06:07:08", "%d/%m/%Y %H:%M:%S", "2096-02-29 06:07:08"},
        {"2000366", "%Y%j", "2000-12-31 00:00:00"},
        {"2100365 23:59", "%Y%j %H:%M", "2100-12-31 23:59:00"},
        {"01-Mar-00", "%d-%b-%y", "2000-03-01 00:00:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Field);
        double year = 0;
        ASSERT_TRUE(*c.Format != 0 ? ParseFormattedDate(c.Field, c.Format, year)
                                   : ParseIsoDate(c.Field, year) || ParseCompactDate(c.Field, year));
        const CivilTime t = CivilFromFractionalYear(year);
        EXPECT_EQ(FormatCivil(t, "%Y-%m-%d %H:%M:%S"), c.Date);
        EXPECT_EQ(FractionalYear(t), year) << "a tick at the date is the value read, to the bit";
    }
    // Every day from 1899 to 2101 at the start, a middle and the end of the day.
    for (int y = 1899; y <= 2101; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= DaysInMonth(y, m); ++d)
                for (const char *time : {"00:00:00", "12:34:56", "23:59:59"}) {
                    char field[32];
                    std::snprintf(field, sizeof field, "%04d-%02d-%02dT%s", y, m, d, time);
                    double year = 0;
                    ASSERT_TRUE(ParseIsoDate(field, year)) << field;
                    const CivilTime t = CivilFromFractionalYear(year);
                    ASSERT_EQ(FormatCivil(t, "%Y-%m-%dT%H:%M:%S"), field);
                    ASSERT_EQ(FractionalYear(t), year) << field;
                }
}

TEST(Dates, TheCalendarKeepsTheGregorianLeapYears) {
    struct Case {
        int Year;
        bool Leap;
        int February, DaysBeforeMarch;
    } cases[] = {
        {1900, false, 28, 59}, {2000, true, 29, 60}, {2100, false, 28, 59}, {2400, true, 29, 60},
        {2004, true, 29, 60},  {2003, false, 28, 59}, {1600, true, 29, 60}, {-4, true, 29, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Year);
        EXPECT_EQ(LeapYear(c.Year), c.Leap);
        EXPECT_EQ(DaysInYear(c.Year), c.Leap ? 366 : 365);
        EXPECT_EQ(DaysInMonth(c.Year, 2), c.February);
        EXPECT_EQ(DaysBefore(c.Year, 3), c.DaysBeforeMarch);
        EXPECT_EQ(DaysBefore(c.Year, 12), c.DaysBeforeMarch + 275) << "March to November: 31+30+31+30+31+31+30+31+30";
    }
    EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
    EXPECT_EQ(DaysFromCivil(2000, 3, 1), 11017) << "30 years of 365 days, 7 leap days, then January and February 2000";
    EXPECT_EQ(YearOfDay(11016), 2000);
    EXPECT_EQ(YearOfDay(-1), 1969);
    EXPECT_EQ(FractionalYear(2004, 231, 0), 2004 + 231 / 366.0);
    EXPECT_EQ(FractionalYear(2003, 364, 43200), 2003 + 364.5 / 365);
}

TEST(Autoscale, BoundsAreNiceAndDoNotCrossZeroUnlessTheDataDoes) {
    const struct {
        double Min, Max;
        double Lo, Hi;
    } cases[] = {
        {1.2, 340, 0, 400},   // padded 0..356.9, steps of 50
        {313, 410, 300, 420}, // padded 308.15..414.85, steps of 20
        {5, 5, 4.5, 5.5},     // one value: 10 % around it
    };
    for (const auto &c : cases) {
        Extent e;
        e.Add(c.Min), e.Add(c.Max);
        const Bounds b = NiceBounds(e, 0.05, false, TenIntervals);
        EXPECT_DOUBLE_EQ(b.Min, c.Lo) << c.Min << ".." << c.Max;
        EXPECT_DOUBLE_EQ(b.Max, c.Hi) << c.Min << ".." << c.Max;
    }
}

TEST(Autoscale, AFollowedRangeEasesTowardsItsTargetButAlwaysHoldsTheRevealedData) {
    Follower f;
    const Extent none;
    Bounds b = f.Next({0, 10}, none, 0, 400);
    EXPECT_DOUBLE_EQ(b.Max, 10) << "it starts at its target";
    b = f.Next({0, 20}, none, 400, 400);
    EXPECT_NEAR(b.Max, 10 + 10 * (1 - std::exp(-1.0)), 1e-9) << "one time constant later";
    Extent revealed;
    revealed.Add(0.0), revealed.Add(25.0);
    b = f.Next({0, 20}, revealed, 433, 400);
    EXPECT_DOUBLE_EQ(b.Max, 25) << "never less than what is revealed";
}

TEST(Layout, CellsShareTheFrameAndPlotsMapToTheFlatCamerasSceneUnits) {
    Looks looks;
    looks.Margin = {0, false}, looks.Gap = {0, false};
    looks.Charts["a"], looks.Charts["b"];
    auto cells = ArrangeCells(looks, {"a", "b"}, 1280, 720);
    EXPECT_DOUBLE_EQ(cells["a"].Right, 640);
    EXPECT_DOUBLE_EQ(cells["b"].Left, 640);
    EXPECT_DOUBLE_EQ(cells["b"].Bottom, 720);
    looks.Columns = 1;
    cells = ArrangeCells(looks, {"a", "b"}, 1280, 720);
    EXPECT_DOUBLE_EQ(cells["b"].Top, 360) << "one column: stacked";
    looks.Charts["b"].Placed = true;
    looks.Charts["b"].Left = {0.5, true}, looks.Charts["b"].Top = {10, false};
    looks.Charts["b"].Width = {0.25, true}, looks.Charts["b"].Height = {100, false};
    cells = ArrangeCells(looks, {"a", "b"}, 1280, 720);
    EXPECT_DOUBLE_EQ(cells["b"].Left, 640);
    EXPECT_DOUBLE_EQ(cells["b"].Right, 960);
    EXPECT_DOUBLE_EQ(cells["b"].Bottom, 110);
    EXPECT_DOUBLE_EQ(cells["a"].Bottom, 720) << "the grid's only chart takes the whole frame";
    // 360 px a scene unit; the frame's centre is the origin.
    const SceneRect r = SceneRectOf({160, 90, 1120, 630}, 1280, 720);
    EXPECT_FLOAT_EQ(r.Top, 0.75f);
    EXPECT_FLOAT_EQ(r.Left, -480.0f / 360);
    EXPECT_FLOAT_EQ(r.Width, 960.0f / 360);
    EXPECT_FLOAT_EQ(r.Height, 1.5f);
}

TEST(LookStatements, NameLaidOutChartsAndSayWhyOthersCannotTakeThem) {
    const struct {
        const char *Scene;
        const char *Error; // "" none
    } cases[] = {
        {"chart c\ntitle c text=Hi\nxaxis c at=top grid=yes format=si\n", ""},
        {"chart c\ntitle nosuch text=Hi\n", "2:7: 'nosuch' is no chart of this scene"},
        {"chart c\nxaxis c at=middle\n", "2:12: at must be one of bottom, top, both, zero, none, not 'middle'"},
        {"chart c\nmove c top=1\ntitle c text=Hi\n", "3:7: title needs a chart that stage lays out in the frame, and the chart has a move statement"},
        {"camera m slot=0\nlook m eye=0,0,-2\nchart c\nlegend c at=lines\n",
         "4:8: legend needs a chart that stage lays out in the frame, and the scene moves the main camera (look on slot 0)"},
        {"chart c\nplace c left=10 top=5%\n", "2:1: place needs width= and height= (and left=, top=; pixels or %)"},
        {"chart c\nautoscale c y=sometimes\n", "2:15: y must be data, follow or given (the range statements'), not 'sometimes'"},
    };
    for (const auto &c : cases) {
        const Scene s = ParseScene(c.Scene);
        EXPECT_EQ(s.ErrorText(), *c.Error ? std::string("scene:") + c.Error + "\n" : "") << c.Scene;
    }
    const Scene laid = ParseScene("chart a\nchart b\nrange b xmin=0 xmax=1 ymin=0 ymax=1\nautoscale b y=follow\n");
    ASSERT_EQ(laid.Looks.Charts.size(), 2u);
    EXPECT_EQ(laid.Looks.Charts.at("a").YScale, Scale::Data) << "no range: from the data";
    EXPECT_EQ(laid.Looks.Charts.at("b").XScale, Scale::Given) << "a range statement";
    EXPECT_EQ(laid.Looks.Charts.at("b").YScale, Scale::Follow);
    EXPECT_TRUE(ParseScene("layout none\nchart a\n").Looks.Charts.empty());
}

// A chart with no range and no camera, end to end through the layer on the recording
// device: its plot rectangle, its range from the data, and the labels it draws.
TEST(ChartLayer, AChartWithNoRangeIsLaidOutWithAxesFromItsData) {
    testing_files::TempFolder temp("chart-layer");
    std::ofstream(temp.Path + "p.txt", std::ios::binary) << "0\t1\tFF0000FF\r\n10\t340\tFF0000FF\r\n";
    std::ofstream(temp.Path + "s.scene") << "canvas 1280x720\nchart c\ntitle c text=Prices\nline l chart=c\n"
                                            "load l file=p.txt\nshow l\nshow c\n";
    const Scene scene = LoadScene(temp.Path + "s.scene");
    ASSERT_TRUE(scene.Ok()) << scene.ErrorText();
    layer::RecordingDevice device({0, 0, 1280, 720, 0, 1});
    ChartLayer chartLayer;
    chartLayer.Start(scene, &device);
    chartLayer.Go(0);
    std::vector<SceneEntry> own;
    for (const SceneEntry &e : scene.Entries)
        for (SceneEntry &o : chartLayer.Sent(e)) own.push_back(o);
    ASSERT_EQ(own.size(), 1u) << "the plot rectangle";
    EXPECT_EQ(BlockGetU16(own[0].Block.data()), ccMoveChart);
    const std::vector<SceneEntry> ranges = chartLayer.Ranges(0);
    ASSERT_EQ(ranges.size(), 1u);
    // The block holds the chart's local numbers; the user's come back through its frame.
    const ChartFrame frame = scene.FrameOf("c");
    double r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = FrameUser(i % 2 == 0 ? frame.X : frame.Y, BlockGetF32(ranges[0].Block.data() + SetChartRangeXMinAt + 4 * i));
    EXPECT_NEAR(r[0], 0, 1e-6) << "x: the data's own extent";
    EXPECT_NEAR(r[2], 10, 1e-6);
    EXPECT_NEAR(r[1], 0, 1e-4) << "y: 1..340 padded, not below zero, to steps of 50";
    EXPECT_NEAR(r[3], 400, 1e-4);
    EXPECT_TRUE(chartLayer.Ranges(33).empty()) << "sent once while nothing changes";
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    chartLayer.Draw("c", true, identity, identity, identity);
    std::vector<std::string> texts;
    for (const layer::TextDraw &t : device.Texts) texts.push_back(t.Text);
    for (const char *label : {"Prices", "0", "50", "350", "400", "5", "10"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end()) << label;
    const ChartView v = chartLayer.ViewOf("c");
    EXPECT_GT(v.Plot.Width(), 1100) << "the plot fills the frame's width but for labels";
    EXPECT_GT(v.Plot.Height(), 580);
    EXPECT_TRUE(device.Problems.empty());
}

namespace {

// The layer of a scene on the recording device, played to `time` with its own blocks
// followed as stage sends them.
struct LaidScene {
    testing_files::TempFolder Temp{"chart-layer"};
    Scene Script;
    layer::RecordingDevice Device{{0, 0, 1280, 720, 0, 1}};
    ChartLayer Layer;

    LaidScene(const std::string &points, const std::string &text, uint32_t time) {
        std::ofstream(Temp.Path + "p.txt", std::ios::binary) << points;
        std::ofstream(Temp.Path + "s.scene") << text;
        Script = LoadScene(Temp.Path + "s.scene");
        Layer.Start(Script, &Device);
        size_t next = 0;
        for (uint32_t t = 0; t <= time; t += 100) {
            Layer.Go(t);
            for (; next < Script.Entries.size() && Script.Entries[next].Time <= t; ++next) Layer.Sent(Script.Entries[next]);
            Layer.Ranges(t);
        }
        D3DMATRIX identity{};
        identity._11 = identity._22 = identity._33 = identity._44 = 1;
        Layer.Draw("c", true, identity, identity, identity);
    }
    const layer::TextDraw *Text(const std::string &text) const {
        for (const layer::TextDraw &t : Device.Texts)
            if (t.Text == text) return &t;
        return nullptr;
    }
};

const char *TwoLines = "0\t0\tFF0000FF\r\n10\t10\tFF0000FF\r\n";

} // namespace

TEST(ChartLayer, DirectLabelsFollowTheHeadOfTheReveal) {
    const std::string scene = "chart c\nlegend c at=lines\nrange c xmin=0 xmax=10 ymin=0 ymax=10\nline l chart=c\n"
                              "label l text=Rising\nload l file=p.txt\nclip l right=0\nshow l\nshow c\n"
                              "at 0s\nclip l right=1 over=1s\n";
    LaidScene half(TwoLines, scene, 500), whole(TwoLines, scene, 1000);
    const layer::TextDraw *a = half.Text("Rising"), *b = whole.Text("Rising");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const ChartView v = whole.Layer.ViewOf("c");
    // Halfway, the head is the point at x 0 (the last at or before x 5); at the end, x 10.
    EXPECT_NEAR(a->Rect.left, v.Plot.Left + 7, 1.5);
    EXPECT_NEAR(b->Rect.left, v.Plot.Right + 7, 1.5);
    EXPECT_NEAR((b->Rect.top + b->Rect.bottom) / 2.0, v.Plot.Top, 1.5) << "beside the point at y 10, the plot's top";
}

TEST(ChartLayer, ALegendBoxStandsInTheCornerItNames) {
    const std::string base = "chart c\nrange c xmin=0 xmax=10 ymin=0 ymax=10\nline a chart=c\nload a file=p.txt\n"
                             "line b chart=c\nload b file=p.txt\nshow a\nshow b\nshow c\n";
    for (const char *corner : {"top-left", "top-right", "bottom-left", "bottom-right"}) {
        LaidScene s(TwoLines, base + "legend c at=" + corner + "\n", 0);
        const layer::TextDraw *a = s.Text("a");
        ASSERT_NE(a, nullptr) << corner;
        const ChartView v = s.Layer.ViewOf("c");
        const bool right = std::string(corner).find("right") != std::string::npos;
        const bool bottom = std::string(corner).find("bottom") != std::string::npos;
        EXPECT_EQ(a->Rect.left > (v.Plot.Left + v.Plot.Right) / 2, right) << corner;
        EXPECT_EQ(a->Rect.top > (v.Plot.Top + v.Plot.Bottom) / 2, bottom) << corner;
        EXPECT_GT(a->Rect.left, v.Plot.Left) << corner << ": inside the plot";
    }
}
