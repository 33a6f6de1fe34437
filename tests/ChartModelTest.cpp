// The host's chart model (ChartModel.h) against the plug-in it follows. Random command
// sequences go through the plug-in's exports, linked into this program with the recording
// device, and through a TChartModel fed the same blocks, replies and Go calls; after every
// Eval and every Go each chart and line the plug-in ever answered must be alive in both or
// in neither, and its shown fields must hold the same bits. Then a few cases that pin the
// model alone, with expectations worked out by hand.
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <linova/ChartCommands.h>

#include "ChartModel.h"
#include "CommandBlock.h"
#include "HostHeap.h"
#include "Linova.h"
#include "RecordingDevice.h"

// The plug-in's exports (framework/Exports.cpp, chart/Exports.cpp), linked in.
extern "C" {
void HOSTABI_CALL Create(int32_t Id, const HostLink *Link, IDirect3DDevice9 *Device,
                         const HostAllocatorTable *Allocator, uint32_t Reserved);
void HOSTABI_CALL Eval(const uint8_t *Block, int32_t LastIndex, EvalResult *Result);
void HOSTABI_CALL Go(uint32_t Time, uint8_t *Done);
void HOSTABI_CALL Close();
}

namespace {

using Block = std::vector<uint8_t>;
using host::Encoded;

// ---- the shown fields, side by side ----

template <typename Visit> void VisitFields(const chart::TChartFields &a, const chart::TChartFields &b, Visit visit) {
    visit("Visible", a.Visible, b.Visible);
    visit("PlotZ", a.PlotZ, b.PlotZ);
    visit("PlotTop", a.PlotTop, b.PlotTop);
    visit("PlotLeft", a.PlotLeft, b.PlotLeft);
    visit("PlotRight", a.PlotRight, b.PlotRight);
    visit("PlotBottom", a.PlotBottom, b.PlotBottom);
    visit("XMin", a.XMin, b.XMin);
    visit("XMax", a.XMax, b.XMax);
    visit("YMin", a.YMin, b.YMin);
    visit("YMax", a.YMax, b.YMax);
}

template <typename Visit> void VisitFields(const chart::TLineFields &a, const chart::TLineFields &b, Visit visit) {
    visit("Visible", a.Visible, b.Visible);
    visit("OffsetX", a.OffsetX, b.OffsetX);
    visit("OffsetY", a.OffsetY, b.OffsetY);
    visit("Alpha", a.Alpha, b.Alpha);
    visit("ClipLeft", a.ClipLeft, b.ClipLeft);
    visit("ClipTop", a.ClipTop, b.ClipTop);
    visit("ClipRight", a.ClipRight, b.ClipRight);
    visit("ClipBottom", a.ClipBottom, b.ClipBottom);
}

std::string Text(bool v) { return v ? "true" : "false"; }
std::string Text(uint8_t v) { return std::to_string(v); }
std::string Text(double v) {
    char s[64];
    std::snprintf(s, sizeof s, "%.17g (%a)", v, v);
    return s;
}

// The first field whose bits differ ("PlotTop: plug-in ..., model ..."), or "" when none does.
// Bits, not ==: the model runs the plug-in's own code, so even NaNs and zero signs agree.
template <typename Fields> std::string FieldDifference(const Fields &plugin, const Fields &model) {
    std::string out;
    VisitFields(plugin, model, [&](const char *name, const auto &p, const auto &m) {
        if (out.empty() && std::memcmp(&p, &m, sizeof p) != 0) out = std::string(name) + ": plug-in " + Text(p) + ", model " + Text(m);
    });
    return out;
}

// ---- the plug-in, linked in ----

// What the plug-in asks of its host: the view record (with the device whose viewport it
// reads) and the base path. One for the whole run, never destroyed: the plug-in keeps its
// device from one Create to the next, until the program ends.
struct THost {
    layer::RecordingDevice Device{{0, 0, 640, 480, 0.0f, 1.0f}, false};
    HostView View{};
    THost() {
        View.HostDevice = &Device;
        for (int i = 0; i < 4; ++i) View.WorldMatrix[i * 5] = View.ViewMatrix[i * 5] = View.ProjectionMatrix[i * 5] = 1.0f;
    }
    static void HOSTABI_CALL Callback(uintptr_t user, const uint8_t *message, void *replyArea) noexcept {
        if (BlockGetU16(message + HostMsgCodeAt) == HostMsgGetView)
            static_cast<HostReply *>(replyArea)->Address = &reinterpret_cast<THost *>(user)->View;
    }
};

THost &SharedHost() {
    static THost &host = *new THost;
    return host;
}

// One Create..Close of the plug-in with a model beside it. Send and Advance hand both the
// same block or time; Difference compares them.
class TPair {
  public:
    TPair() {
        const HostLink link{&THost::Callback, reinterpret_cast<uintptr_t>(&SharedHost())};
        Create(1, &link, &SharedHost().Device, &host::HostHeapTable(), 0);
    }
    ~TPair() {
        Close();
        SharedHost().Device.DropReleased();
    }
    TPair(const TPair &) = delete;
    TPair &operator=(const TPair &) = delete;

    void Send(const Block &b) {
        EvalResult r{nullptr, 0};
        Eval(b.data(), static_cast<int32_t>(b.size()) - 1, &r);
        uint32_t reply = 0;
        if (r.Data != nullptr) {
            reply = linova_decode_handle_reply(r.Data, r.Count);
            host::HostHeapTable().Release(r.Data);
        }
        if (reply != 0) Known.push_back(reply);
        Model.Apply(b.data(), static_cast<uint32_t>(b.size()), reply);
    }
    void Advance(uint32_t now) {
        uint8_t done = 0;
        Go(now, &done);
        Model.Go(now);
    }

    // What differs first between the plug-in and the model, over every handle the plug-in
    // ever answered; "" when they agree.
    std::string Difference() const {
        for (uint32_t h : Known) {
            const std::string where = " " + std::to_string(h) + " ";
            const chart::TLinova *c = chart::FindChart(h);
            const chart::TModelChart *mc = Model.Chart(h);
            if ((c == nullptr) != (mc == nullptr)) return "chart" + where + (c ? "lives only in the plug-in" : "lives only in the model");
            if (c != nullptr) {
                if (std::string d = FieldDifference<chart::TChartFields>(*c, *mc); !d.empty()) return "chart" + where + d;
                if ((c->MoveTween != nullptr) != mc->Move.Running) return "chart" + where + "move running in one only";
                if ((c->RangeTween != nullptr) != mc->Range.Running) return "chart" + where + "range running in one only";
                std::vector<uint32_t> lines;
                for (const chart::TLinova_Line *l : c->Lines) lines.push_back(l->Handle);
                if (lines != mc->Lines) return "chart" + where + "lines differ";
            }
            const chart::TLinova_Line *l = chart::FindLine(h);
            const chart::TModelLine *ml = Model.Line(h);
            if ((l == nullptr) != (ml == nullptr)) return "line" + where + (l ? "lives only in the plug-in" : "lives only in the model");
            if (l != nullptr) {
                if (std::string d = FieldDifference<chart::TLineFields>(*l, *ml); !d.empty()) return "line" + where + d;
                if (l->Chart->Handle != ml->Chart) return "line" + where + "owners differ";
                if ((l->ClipTween != nullptr) != ml->Clip.Running || (l->OffsetTween != nullptr) != ml->Offset.Running ||
                    (l->AlphaTween != nullptr) != ml->Fade.Running)
                    return "line" + where + "a tween runs in one only";
            }
        }
        return "";
    }

    // Handles the plug-in answered, live or not, in order.
    std::vector<uint32_t> Known;
    chart::TChartModel Model;
};

// ---- random sequences ----

class TSequence {
  public:
    explicit TSequence(uint32_t seed) : Rng(seed) {}

    // Runs `steps` random steps; the first difference, with the step that made it, or "".
    std::string Run(int steps) {
        Now = StartTime();
        Pair.Advance(Now);
        if (std::string d = Pair.Difference(); !d.empty()) return "at the first Go(" + std::to_string(Now) + "): " + d;
        for (int step = 1; step <= steps; ++step) {
            const std::string what = OneStep();
            if (std::string d = Pair.Difference(); !d.empty()) return "step " + std::to_string(step) + " (" + what + "): " + d;
        }
        return "";
    }

  private:
    uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(Rng); }
    uint32_t Between(uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(Rng); }
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(Rng); }
    template <typename T, size_t N> T Pick(const T (&choices)[N]) { return choices[Below(N)]; }

    uint32_t StartTime() {
        switch (Below(4)) {
        case 0: return 0;
        case 1: return Below(100000);
        case 2: return 0xFFFFF000u + Below(0x800); // tweens run across the clock's wrap
        default: return static_cast<uint32_t>(Rng());
        }
    }
    uint32_t Duration() {
        switch (Below(6)) {
        case 0: return 0;
        case 1: return Between(1, 16);
        case 2: return Between(16, 1000);
        case 3: return Between(1000, 100000);
        case 4: return Between(0x10000000u, 0xFFFFFFFFu); // longer than any sequence runs
        default: return Between(100, 5000);
        }
    }
    // The six kinds, now and then a byte beyond them.
    uint8_t Ease() { return static_cast<uint8_t>(Below(8) != 0 ? Below(6) : Between(6, 255)); }
    // A finite value of some magnitude up to float's largest.
    double Magnitude(const int (&powers)[7]) {
        const double p = std::pow(10.0, Pick(powers));
        return Below(10) == 0 ? std::round(Uniform(-4, 4)) : Uniform(-1, 1) * p;
    }
    float RangeValue() {
        static const int powers[7] = {0, 0, 1, 3, 9, 20, 38};
        return static_cast<float>(Magnitude(powers) * (Below(8) == 0 ? 3.4 : 1.0));
    }
    double OffsetValue() {
        static const int powers[7] = {0, 0, 1, 3, 9, 30, 300};
        return Magnitude(powers);
    }
    float Fraction() { return static_cast<float>(Uniform(-0.5, 1.5)); }
    float Scene() { return static_cast<float>(Below(10) == 0 ? Uniform(-1e6, 1e6) : Uniform(-2, 2)); }

    std::vector<uint32_t> Live(bool charts) const {
        std::vector<uint32_t> out;
        for (uint32_t h : Pair.Known)
            if (charts ? chart::FindChart(h) != nullptr : chart::FindLine(h) != nullptr) out.push_back(h);
        return out;
    }
    // Mostly a live object of the kind the command wants; else one of the other kind, a
    // destroyed one, or a handle nobody was given.
    uint32_t Target(bool chart) {
        const std::vector<uint32_t> same = Live(chart), other = Live(!chart);
        const uint32_t roll = Below(100);
        if (roll < 80 && !same.empty()) return same[Below(static_cast<uint32_t>(same.size()))];
        if (roll < 88 && !other.empty()) return other[Below(static_cast<uint32_t>(other.size()))];
        if (roll < 95 && !Pair.Known.empty()) return Pair.Known[Below(static_cast<uint32_t>(Pair.Known.size()))];
        return Below(2) == 0 ? 0 : static_cast<uint32_t>(Rng());
    }

    // Now and then a block spoilt: cut short of its command's length, with junk in the
    // handle field's ignored half, or with bytes after its end (which are passed over).
    Block Spoilt(Block b) {
        const uint32_t roll = Below(100);
        if (roll < 8 && b.size() > 2) {
            b.resize(Between(0, static_cast<uint32_t>(b.size()) - 1));
            LastNote = " cut to " + std::to_string(b.size()) + " bytes";
        } else if (roll < 14 && b.size() >= LINOVA_CHART_PARAMS_AT) {
            for (int i = LINOVA_CHART_HANDLE_REACH; i < LINOVA_CHART_PARAMS_AT; ++i) b[i] = static_cast<uint8_t>(Rng());
        } else if (roll < 18) {
            b.resize(b.size() + Between(1, 8), 0xA5);
        }
        return b;
    }

    std::string Send(const std::string &what, Block b) {
        LastNote.clear();
        Pair.Send(Spoilt(std::move(b)));
        return what + LastNote;
    }
    std::string Range(uint32_t chart) {
        const float xMin = RangeValue(), yMin = RangeValue(), xMax = RangeValue(), yMax = RangeValue();
        const uint32_t d = Duration();
        const uint8_t e = Ease();
        char what[160];
        std::snprintf(what, sizeof what, "SetChartRange %" PRIu32 " %" PRIu32 " ease %u [%a %a %a %a]", chart, d, unsigned{e}, xMin, yMin,
                      xMax, yMax);
        return Send(what, Encoded([&](uint8_t *o) { return linova_encode_set_chart_range(o, chart, d, e, xMin, yMin, xMax, yMax); }));
    }

    std::string OneStep() {
        const uint32_t roll = Below(100);
        const uint32_t d = Duration();
        const uint8_t e = Ease();
        if (roll < 24) {
            static const uint32_t steps[] = {0, 1, 7, 50, 333, 1000, 4000, 250000};
            Now += Below(8) == 0 ? 0 : Pick(steps) + Below(64);
            Pair.Advance(Now);
            return "Go(" + std::to_string(Now) + ")";
        }
        if (roll < 30 && Live(true).size() < 4)
            return Send("CreateChart", Encoded([](uint8_t *o) { return linova_encode_create_chart(o); }));
        if (roll < 38 && Live(false).size() < 10) {
            const uint32_t c = Target(true);
            return Send("CreateLine " + std::to_string(c),
                        Encoded([&](uint8_t *o) { return linova_encode_handle_only(o, LINOVA_CHART_CMD_CREATE_LINE, c); }));
        }
        if (roll < 41) {
            const uint32_t c = Target(true);
            return Send("DestroyChart " + std::to_string(c),
                        Encoded([&](uint8_t *o) { return linova_encode_handle_only(o, LINOVA_CHART_CMD_DESTROY_CHART, c); }));
        }
        if (roll < 45) {
            const uint32_t l = Target(false);
            return Send("DestroyLine " + std::to_string(l),
                        Encoded([&](uint8_t *o) { return linova_encode_handle_only(o, LINOVA_CHART_CMD_DESTROY_LINE, l); }));
        }
        if (roll < 52) {
            const uint32_t c = Target(true);
            const float top = Scene(), left = Scene(), width = Scene(), height = Scene(), z = Scene();
            return Send("MoveChart " + std::to_string(c) + " " + std::to_string(d) + " ease " + std::to_string(e),
                        Encoded([&](uint8_t *o) { return linova_encode_move_chart(o, c, d, e, top, left, width, height, z); }));
        }
        if (roll < 62) return Range(Target(true));
        if (roll < 66) {
            // RepeatNextRange with the range commands that take it over (or another chart's).
            std::string what = Send("RepeatNextRange", Encoded([](uint8_t *o) { return linova_encode_repeat_next_range(o); }));
            for (uint32_t n = Below(3); n > 0; --n) what += "; " + Range(Target(true));
            return what;
        }
        const uint32_t l = Target(false);
        const std::string line = " " + std::to_string(l) + " " + std::to_string(d) + " ease " + std::to_string(e);
        if (roll < 74) {
            const float left = Fraction(), top = Fraction(), right = Fraction(), bottom = Fraction();
            return Send("SetLineClip" + line,
                        Encoded([&](uint8_t *o) { return linova_encode_set_line_clip(o, l, left, top, right, bottom, d, e); }));
        }
        if (roll < 82) {
            const double x = OffsetValue(), y = OffsetValue();
            return Send("SetLineOffset" + line, Encoded([&](uint8_t *o) { return linova_encode_set_line_offset(o, l, x, y, d, e); }));
        }
        if (roll < 90) {
            const auto alpha = static_cast<uint8_t>(Below(256));
            return Send("SetLineAlpha" + line + " to " + std::to_string(alpha),
                        Encoded([&](uint8_t *o) { return linova_encode_set_line_alpha(o, l, alpha, d, e); }));
        }
        const bool chart = roll >= 95;
        const uint32_t h = chart ? Target(true) : l;
        const auto visible = static_cast<uint8_t>(Below(3) == 0 ? 0 : Between(1, 255));
        const uint16_t code = chart ? LINOVA_CHART_CMD_SHOW_CHART : LINOVA_CHART_CMD_SHOW_LINE;
        if (Below(20) == 0) { // a block of no command, or a command code beyond the last
            const auto junk = static_cast<uint16_t>(Below(2) == 0 ? 0 : Between(17, 0xFFFF));
            return Send("code " + std::to_string(junk), Encoded([&](uint8_t *o) { return linova_encode_show(o, junk, h, visible); }));
        }
        return Send(std::string(chart ? "ShowChart " : "ShowLine ") + std::to_string(h) + " " + std::to_string(visible),
                    Encoded([&](uint8_t *o) { return linova_encode_show(o, code, h, visible); }));
    }

    std::mt19937 Rng;
    TPair Pair;
    uint32_t Now = 0;
    std::string LastNote;
};

// A single seed to run (CHART_MODEL_SEED=n), to reproduce a reported difference.
uint32_t FirstSeed(uint32_t &count) {
    if (const char *one = std::getenv("CHART_MODEL_SEED")) {
        count = 1;
        return static_cast<uint32_t>(std::strtoul(one, nullptr, 10));
    }
    return 1;
}

} // namespace

TEST(ChartModelFollowsThePlugin, InEveryFrameOfRandomSequences) {
    uint32_t count = 400;
    const uint32_t first = FirstSeed(count);
    int failures = 0;
    for (uint32_t seed = first; seed < first + count && failures < 5; ++seed) {
        const std::string difference = TSequence(seed).Run(64);
        if (!difference.empty()) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << " (CHART_MODEL_SEED=" << seed << "), " << difference;
        }
    }
}

// ---- the model alone, by hand ----

namespace {

class Model : public ::testing::Test {
  protected:
    // The plug-in answers handles 1, 2, 3, ... in creation order; the model takes whatever
    // it is told.
    uint32_t NewChart() {
        Apply(Encoded([](uint8_t *o) { return linova_encode_create_chart(o); }), ++LastHandle);
        return LastHandle;
    }
    uint32_t NewLine(uint32_t chart) {
        Apply(Encoded([&](uint8_t *o) { return linova_encode_handle_only(o, LINOVA_CHART_CMD_CREATE_LINE, chart); }), ++LastHandle);
        return LastHandle;
    }
    void Apply(const Block &b, uint32_t reply = 0) { M.Apply(b.data(), static_cast<uint32_t>(b.size()), reply); }
    void Range(uint32_t chart, uint32_t duration, float xMin, float yMin, float xMax, float yMax) {
        Apply(Encoded([&](uint8_t *o) {
            return linova_encode_set_chart_range(o, chart, duration, LINOVA_EK_LINEAR, xMin, yMin, xMax, yMax);
        }));
    }
    // XMin, XMax, YMin, YMax of a chart.
    std::vector<double> Ranges(uint32_t chart) const {
        const chart::TModelChart *c = M.Chart(chart);
        return c == nullptr ? std::vector<double>{} : std::vector<double>{c->XMin, c->XMax, c->YMin, c->YMax};
    }

    chart::TChartModel M;
    uint32_t LastHandle = 0;
};

} // namespace

TEST_F(Model, ALinearRangeGlideIsHalfwayAtHalfItsDuration) {
    const uint32_t c = NewChart();
    M.Go(1000);
    Range(c, 100, 0, 0, 10, 20);
    EXPECT_EQ(Ranges(c), (std::vector<double>{-1, 1, -1, 1})) << "the command shows the start, the defaults";
    M.Go(1050);
    // f = 50/100 = 0.5: XMin (-1 + 0) / 2, XMax (1 + 10) / 2, YMin (-1 + 0) / 2, YMax (1 + 20) / 2.
    EXPECT_EQ(Ranges(c), (std::vector<double>{-0.5, 5.5, -0.5, 10.5}));
    M.Go(1100);
    EXPECT_EQ(Ranges(c), (std::vector<double>{0, 10, 0, 20}));
    EXPECT_FALSE(M.Chart(c)->Range.Running) << "a tween at its end time is over";
}

TEST_F(Model, ARestartDuringARunningTweenStartsWhereTheRunningOneWouldEnd) {
    const uint32_t c = NewChart();
    M.Go(0);
    Range(c, 100, 0, 0, 10, 10);
    M.Go(50);
    EXPECT_EQ(Ranges(c)[1], 5.5) << "XMax halfway from 1 to 10";
    Range(c, 100, 0, 0, 20, 30);
    // The running tween's From becomes its target (0, 10, 0, 10), and the new one starts there
    // at f = 0: the shown values jump to the old target rather than staying at 5.5.
    EXPECT_EQ(Ranges(c), (std::vector<double>{0, 10, 0, 10}));
    M.Go(100);
    // f = 50/100: XMax (10 + 20) / 2, YMax (10 + 30) / 2.
    EXPECT_EQ(Ranges(c), (std::vector<double>{0, 15, 0, 20}));
}

TEST_F(Model, RepeatNextRangeRepeatsThePeriodAndAGoSkipsWholePeriods) {
    const uint32_t c = NewChart(), other = NewChart();
    M.Go(0);
    Apply(Encoded([](uint8_t *o) { return linova_encode_repeat_next_range(o); }));
    Range(c, 100, 0, 0, 10, 10); // from (-1, 1, -1, 1), period 100
    M.Go(150);
    // Past the end at 100: the next period runs 100..200, f = 50/100. XMin (-1 + 0) / 2, XMax (1 + 10) / 2.
    EXPECT_EQ(Ranges(c), (std::vector<double>{-0.5, 5.5, -0.5, 5.5}));
    M.Go(1025);
    // Past the end at 200: (1025 - 200) / 100 = 8 whole periods skipped, 1000..1100 runs, f = 0.25.
    // XMin 0.75 * -1 + 0.25 * 0, XMax 0.75 * 1 + 0.25 * 10.
    EXPECT_EQ(Ranges(c), (std::vector<double>{-0.75, 3.25, -0.75, 3.25}));
    EXPECT_TRUE(M.Chart(c)->Range.Record.Repeat);

    Range(other, 100, 0, 0, 10, 10);
    M.Go(1200);
    EXPECT_EQ(Ranges(other), (std::vector<double>{0, 10, 0, 10})) << "the flag went to the first range command only";
    EXPECT_FALSE(M.Chart(other)->Range.Running);
}

TEST_F(Model, ADestroyedChartTakesItsLinesAlong) {
    const uint32_t c = NewChart(), kept = NewChart();
    const uint32_t a = NewLine(c), b = NewLine(c), elsewhere = NewLine(kept);
    Apply(Encoded([&](uint8_t *o) { return linova_encode_handle_only(o, LINOVA_CHART_CMD_DESTROY_CHART, c); }));
    EXPECT_EQ(M.Chart(c), nullptr);
    EXPECT_EQ(M.Line(a), nullptr);
    EXPECT_EQ(M.Line(b), nullptr);
    ASSERT_NE(M.Line(elsewhere), nullptr);
    EXPECT_EQ(M.Chart(kept)->Lines, std::vector<uint32_t>{elsewhere});

    // A line for the destroyed chart: the plug-in answers none, and none appears.
    Apply(Encoded([&](uint8_t *o) { return linova_encode_handle_only(o, LINOVA_CHART_CMD_CREATE_LINE, c); }), 0);
    EXPECT_EQ(M.Line(LastHandle + 1), nullptr);
    EXPECT_EQ(M.Chart(c), nullptr);
}

TEST_F(Model, ABlockTooShortForItsCommandChangesNothing) {
    const uint32_t c = NewChart(), l = NewLine(c);
    M.Go(10);
    // Each block with the length its command needs: its whole length, or the handle's reach
    // for the commands that read nothing after the handle.
    const struct Case {
        Block Whole;
        size_t Needs;
    } cases[] = {
        {Encoded([&](uint8_t *o) { return linova_encode_move_chart(o, c, 0, 0, 0.5f, -0.5f, 1, 1, 0.25f); }), LINOVA_MOVE_CHART_LENGTH},
        {Encoded([&](uint8_t *o) { return linova_encode_set_chart_range(o, c, 0, 0, 0, 0, 10, 10); }), LINOVA_SET_CHART_RANGE_LENGTH},
        {Encoded([&](uint8_t *o) { return linova_encode_show(o, LINOVA_CHART_CMD_SHOW_CHART, c, 1); }), LINOVA_SHOW_LENGTH},
        {Encoded([&](uint8_t *o) { return linova_encode_set_line_clip(o, l, 0.25f, 0.25f, 0.75f, 0.75f, 0, 0); }),
         LINOVA_SET_LINE_CLIP_LENGTH},
        {Encoded([&](uint8_t *o) { return linova_encode_set_line_offset(o, l, 3, 4, 0, 0); }), LINOVA_SET_LINE_OFFSET_LENGTH},
        {Encoded([&](uint8_t *o) { return linova_encode_set_line_alpha(o, l, 7, 0, 0); }), LINOVA_SET_LINE_ALPHA_LENGTH},
        {Encoded([&](uint8_t *o) { return linova_encode_show(o, LINOVA_CHART_CMD_SHOW_LINE, l, 1); }), LINOVA_SHOW_LENGTH},
        {Encoded([&](uint8_t *o) { return linova_encode_handle_only(o, LINOVA_CHART_CMD_DESTROY_LINE, l); }), LINOVA_CHART_HANDLE_REACH},
        {Encoded([&](uint8_t *o) { return linova_encode_handle_only(o, LINOVA_CHART_CMD_DESTROY_CHART, c); }), LINOVA_CHART_HANDLE_REACH},
    };
    const chart::TChartFields chartBefore = *M.Chart(c);
    const chart::TLineFields lineBefore = *M.Line(l);
    for (const Case &k : cases) {
        Apply(Block(k.Whole.begin(), k.Whole.begin() + static_cast<std::ptrdiff_t>(k.Needs) - 1));
        const int code = k.Whole[0];
        ASSERT_NE(M.Chart(c), nullptr) << "code " << code;
        ASSERT_NE(M.Line(l), nullptr) << "code " << code;
        EXPECT_EQ(FieldDifference<chart::TChartFields>(*M.Chart(c), chartBefore), "") << "code " << code;
        EXPECT_EQ(FieldDifference<chart::TLineFields>(*M.Line(l), lineBefore), "") << "code " << code;
        EXPECT_FALSE(M.Chart(c)->Move.Running || M.Chart(c)->Range.Running) << "code " << code;
        EXPECT_FALSE(M.Line(l)->Clip.Running || M.Line(l)->Offset.Running || M.Line(l)->Fade.Running) << "code " << code;
    }
    // A line asked for with a block that holds no whole handle: no line, whatever the reply says.
    const Block create = Encoded([&](uint8_t *o) { return linova_encode_handle_only(o, LINOVA_CHART_CMD_CREATE_LINE, c); });
    Apply(Block(create.begin(), create.begin() + LINOVA_CHART_HANDLE_REACH - 1), 99);
    EXPECT_EQ(M.Line(99), nullptr);
    EXPECT_EQ(M.Chart(c)->Lines, std::vector<uint32_t>{l});
}
