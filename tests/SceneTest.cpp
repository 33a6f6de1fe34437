// Scene scripts: settings, timing, names, every command's bytes, and errors with places.
#include <gtest/gtest.h>

#include "CommandBlock.h"
#include "Scene.h"

using namespace host;
using Bytes = std::vector<uint8_t>;

namespace {

Scene Parse(const std::string &text) { return ParseScene(text, "t.scene"); }

// The entries of a script that parses cleanly.
std::vector<SceneEntry> Entries(const std::string &text) {
    const Scene s = Parse(text);
    EXPECT_TRUE(s.Ok()) << s.ErrorText();
    return s.Entries;
}

const SceneEntry &Last(const std::vector<SceneEntry> &e) { return e.back(); }

} // namespace

TEST(Scene, SettingsAndDefaults) {
    const Scene plain = Parse("");
    EXPECT_EQ(plain.Width, 1280u);
    EXPECT_EQ(plain.Height, 720u);
    EXPECT_EQ(plain.Fps, 30);
    const Scene s = Parse("canvas 640x360\nfps 24\nduration 2.5s\nbackground #10203040 # a comment\n");
    EXPECT_TRUE(s.Ok()) << s.ErrorText();
    EXPECT_EQ(s.Width, 640u);
    EXPECT_EQ(s.Height, 360u);
    EXPECT_EQ(s.Fps, 24);
    EXPECT_EQ(s.Duration, 2500u);
    EXPECT_EQ(s.Background, 0x40102030u) << "#RRGGBBAA becomes an ARGB word";
    EXPECT_EQ(s.FrameCount(), 61u);
    EXPECT_EQ(s.FrameTime(3), 125u);
    EXPECT_EQ(Parse("background #102030").Background, 0xFF102030u);
}

TEST(Scene, SamplesChooseTheDevicesMultisampling) {
    EXPECT_EQ(Parse("").Samples, 0u) << "0: the host's default";
    for (unsigned n : {1u, 2u, 4u, 8u}) EXPECT_EQ(Parse("samples " + std::to_string(n)).Samples, n);
    for (const char *bad : {"samples 3", "samples 0", "samples 16", "samples 2.5", "samples many", "samples 1e30"}) {
        const Scene s = Parse(bad);
        ASSERT_EQ(s.Errors.size(), 1u) << bad;
        EXPECT_EQ(s.Errors[0].Column, 9) << bad;
        EXPECT_NE(s.ErrorText().find("samples must be 1, 2, 4 or 8"), std::string::npos) << bad;
    }
    SceneOverrides o;
    o.Samples = 1;
    EXPECT_EQ(ParseScene("samples 8\n", "t", o).Samples, 1u) << "--samples wins over the script";
}

TEST(Scene, AntialiasSmoothsLinesUnlessTheScriptOrCommandLineSaysNo) {
    EXPECT_TRUE(Parse("").Antialias);
    EXPECT_FALSE(Parse("antialias no").Antialias);
    EXPECT_TRUE(Parse("antialias yes").Antialias);
    const Scene bad = Parse("antialias maybe");
    ASSERT_EQ(bad.Errors.size(), 1u);
    EXPECT_NE(bad.ErrorText().find("antialias must be yes or no"), std::string::npos);
    SceneOverrides o;
    o.Antialias = 1;
    EXPECT_TRUE(ParseScene("antialias no\n", "t", o).Antialias) << "--antialias wins over the script";
}

TEST(Scene, CommandLineOverridesWin) {
    SceneOverrides o;
    o.Width = 320, o.Height = 200, o.Fps = 10;
    const Scene s = ParseScene("canvas 640x360\nfps 24\ncamera c slot=0\nlook c\n", "t", o);
    EXPECT_EQ(s.Width, 320u);
    EXPECT_EQ(s.Fps, 10);
    float aspect;
    std::memcpy(&aspect, s.Entries[0].Block.data() + 42, 4);
    EXPECT_FLOAT_EQ(aspect, 1.6f) << "the default aspect follows the canvas";
}

TEST(Scene, TimesAreAbsoluteRelativeOrInheritedAndEntriesAreSentInTimeOrder) {
    const auto e = Entries("chart a\nat 2s\nshow a\nafter 500ms hide a\nshow a\nat 1s show a\n");
    ASSERT_EQ(e.size(), 5u);
    std::vector<uint32_t> times;
    std::vector<int> lines;
    for (const auto &x : e) times.push_back(x.Time), lines.push_back(x.Line);
    EXPECT_EQ(times, (std::vector<uint32_t>{0, 1000, 2000, 2500, 2500}));
    EXPECT_EQ(lines, (std::vector<int>{1, 6, 3, 4, 5}));
}

TEST(Scene, NamedParametersEncodeToTheExactCommandBytes) {
    const std::string head = "chart c\nline l chart=c\ncamera cam slot=3\ncamera main slot=0\n";
    struct Case {
        const char *Line;
        Bytes Expected;
    } cases[] = {
        {"move c top=0.5 left=-0.5 width=1 height=1 z=0.25 over=1.5s ease=smooth",
         BlockWriter(3).Handle(0).U32(1500).U8(3).F32(0.5f).F32(-0.5f).F32(1).F32(1).F32(0.25f)},
        {"move c", BlockWriter(3).Handle(0).U32(0).U8(0).F32(1).F32(-1).F32(2).F32(2).F32(0)},
        {"range c xmin=0 xmax=10 ymin=-2 ymax=2 over=500ms ease=elastic",
         BlockWriter(4).Handle(0).U32(500).U8(5).F32(0).F32(-2).F32(10).F32(2)},
        {"style c axes=no background=#FF000080", BlockWriter(5).Handle(0).U8(0).U32(0x80FF0000)},
        {"axes c width=0.01 xcolor=#112233FF ycolor=#445566 xstep=0.25 ystep=2 xticks=hide x=above y=right",
         BlockWriter(6).Handle(0).F32(0.01f).U32(0xFF112233).U32(0xFF445566).F64(0.25).F64(2).U8(1).U8(0).U8(3).U8(3).U8(0).U8(0)},
        {"font c size=0.08 weight=7 face=\"DejaVu Sans\" italic=yes",
         BlockWriter(7).Handle(0).F32(0.08f).U8(7).Text("DejaVu Sans").U8(1)},
        {"load l file=\"data/a b.txt\"", BlockWriter(10).Handle(0).F32(0).Text("data/a b.txt")},
        {"clip l right=0.5 top=0.25 over=2s ease=quad-in", BlockWriter(11).Handle(0).F32(0).F32(0.25f).F32(0.5f).F32(1).U32(2000).U8(1)},
        {"offset l x=2 y=-1.5 over=1s ease=quad-out", BlockWriter(12).Handle(0).F64(2).F64(-1.5).U32(1000).U8(2)},
        {"alpha l value=50% over=1s ease=pulse", BlockWriter(13).Handle(0).U8(128).U32(1000).U8(4)},
        {"alpha l value=200", BlockWriter(13).Handle(0).U8(200).U32(0).U8(0)},
        {"show l", BlockWriter(14).Handle(0).U8(1)},
        {"hide c", BlockWriter(15).Handle(0).U8(0)},
        {"destroy l", BlockWriter(9).Handle(0)},
        {"announce cam", BlockWriter(2).U16(3)},
        {"withdraw cam", BlockWriter(3).U16(3)},
        {"look cam eye=1,2,3 at=1,2,4 up=0,1,0 fov=90 aspect=2 over=1s ease=smooth",
         BlockWriter(1).F32(1).F32(2).F32(3).F32(0).F32(0).F32(1).F32(0).F32(1).F32(0).F32(1.5707964f).F32(2).U8(3).U32(1000).U16(3)},
        {"look main eye=0,0,-2 direction=0,0,1",
         BlockWriter(1).F32(0).F32(0).F32(-2).F32(0).F32(0).F32(1).F32(0).F32(1).F32(0).F32(1.5707964f).F32(1280.0f / 720).U8(0).U32(0)},
        {"raw chart 10 00", BlockWriter(16)},
        {"raw camera 0200 0500", BlockWriter(2).U16(5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Line);
        const auto e = Entries(head + c.Line + "\n");
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(Last(e).Block, c.Expected);
    }
    EXPECT_EQ(Last(Entries(head + "move c\n")).HandleOf, "c");
    EXPECT_EQ(Last(Entries(head + "show l\n")).HandleOf, "l");
    EXPECT_EQ(Last(Entries(head + "look cam\n")).Target, Plugin::Camera);
}

TEST(Scene, AChainOfAfterLinesCannotWrapTheClock) {
    // Each step is a valid time; only their sum passes the clock's last millisecond, which
    // would send the last line at the start of the scene.
    const Scene s = Parse("chart c\nafter 3000000s\nshow c\nafter 1294967.295s show c\nafter 1ms\nhide c\n");
    ASSERT_EQ(s.Errors.size(), 1u) << s.ErrorText();
    EXPECT_EQ(s.Errors[0].Line, 5);
    EXPECT_EQ(s.Errors[0].Column, 7);
    EXPECT_NE(s.ErrorText().find("'after 1ms' passes the end of the 32-bit clock"), std::string::npos) << s.ErrorText();
    const auto e = Entries("chart c\nafter 3000000s\nafter 1294967.295s show c\nat 1s\nafter 1ms hide c\n");
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].Time, 1001u) << "after counts from an earlier at";
    EXPECT_EQ(e[2].Time, 4294967295u) << "the clock's last millisecond is still a time";
}

TEST(Scene, CreationsDefineNamesAndRepeatArmsTheRange) {
    const auto e = Entries("chart c\nline l chart=c\nrange c repeat=yes\n");
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].Defines, "c");
    EXPECT_EQ(e[1].Block, Bytes(BlockWriter(8).Handle(0)));
    EXPECT_EQ(e[1].HandleOf, "c");
    EXPECT_EQ(e[1].Defines, "l");
    EXPECT_EQ(e[2].Block, Bytes(BlockWriter(16)));
    EXPECT_EQ(e[3].Block[0], 4);
}

TEST(Scene, EveryErrorOfAPassIsListedWithItsLineAndColumn) {
    const Scene s = Parse("canvas 0x0\n"                 // 1
                          "fps -3\n"                     // 2
                          "chart c\n"                    // 3
                          "move c top=high over=2\n"     // 4
                          "frobnicate c\n"               // 5
                          "show nobody\n"                // 6
                          "line l chart=c\n"             // 7
                          "move l\n"                     // 8
                          "alpha l value=300 color=red\n" // 9
                          "at soon show c\n"             // 10
                          "axes c x=sideways\n"          // 11
                          "load l\n"                     // 12
                          "raw chart 0\n"                // 13
                          "style c background=#12\n");   // 14
    EXPECT_FALSE(s.Ok());
    EXPECT_TRUE(s.Entries.empty()) << "a bad script sends nothing";
    std::vector<std::pair<int, int>> places;
    for (const auto &e : s.Errors) places.emplace_back(e.Line, e.Column);
    const std::vector<std::pair<int, int>> expected = {
        {1, 8}, {2, 5}, {4, 12}, {4, 22}, {5, 1}, {6, 6}, {8, 6}, {9, 15}, {9, 19}, {10, 4}, {11, 10}, {12, 1}, {13, 11}, {14, 20}};
    EXPECT_EQ(places, expected) << s.ErrorText();
    const std::string text = s.ErrorText();
    EXPECT_NE(text.find("t.scene:4:12: top must be a number, not 'high'"), std::string::npos) << text;
    EXPECT_NE(text.find("t.scene:4:22: over: a time needs its unit"), std::string::npos) << text;
    EXPECT_NE(text.find("t.scene:5:1: unknown command 'frobnicate'"), std::string::npos) << text;
    EXPECT_NE(text.find("t.scene:6:6: 'nobody' is not created before this"), std::string::npos) << text;
    EXPECT_NE(text.find("t.scene:8:6: 'l' is a line, not a chart"), std::string::npos) << text;
    EXPECT_NE(text.find("unknown parameter 'color' for alpha"), std::string::npos) << text;
    const Scene oneByte = Parse("raw camera 02\n");
    EXPECT_NE(oneByte.ErrorText().find("t.scene:1:12: raw needs at least the two bytes of a command code"),
              std::string::npos) << oneByte.ErrorText();
}

TEST(Scene, NamesFollowTimeNotFileOrderAndDieWithDestroy) {
    EXPECT_TRUE(Parse("at 2s show c\nat 1s chart c\n").Ok());
    EXPECT_FALSE(Parse("at 1s show c\nat 2s chart c\n").Ok());
    const Scene s = Parse("chart c\nline l chart=c\ndestroy c\nshow l\nchart c\n");
    ASSERT_EQ(s.Errors.size(), 1u);
    EXPECT_EQ(s.Errors[0].Line, 4);
    EXPECT_NE(s.Errors[0].Message.find("destroyed"), std::string::npos);
    EXPECT_FALSE(Parse("chart c\nchart c\n").Ok()) << "a name in use";
}

TEST(Scene, QuotesAndCommentsAreHandled) {
    const auto e = Entries("chart c  # a chart\n# whole line\nfont c face=\"Liberation Sans\"\n");
    EXPECT_EQ(e.size(), 2u);
    const Scene bad = Parse("chart c\nfont c face=\"open\n");
    ASSERT_FALSE(bad.Ok());
    EXPECT_EQ(bad.Errors[0].Line, 2);
}

TEST(Scene, AMissingFileIsAnError) {
    const Scene s = LoadScene("/nonexistent/x.scene");
    ASSERT_FALSE(s.Ok());
    EXPECT_EQ(s.ErrorText(), "/nonexistent/x.scene: cannot read the scene file: no such file\n");
}

TEST(Scene, CanvasPresetsNameTheFormatsChartsArePublishedIn) {
    const struct {
        const char *Name;
        unsigned Width, Height;
    } cases[] = {{"720p", 1280, 720},     {"1080p", 1920, 1080},    {"1440p", 2560, 1440}, {"4k", 3840, 2160},
                 {"square", 1080, 1080}, {"portrait", 1080, 1350}, {"story", 1080, 1920}};
    for (const auto &c : cases) {
        const Scene s = ParseScene(std::string("canvas ") + c.Name + "\n");
        ASSERT_TRUE(s.Ok()) << s.ErrorText();
        EXPECT_EQ(s.Width, c.Width) << c.Name;
        EXPECT_EQ(s.Height, c.Height) << c.Name;
    }
    EXPECT_NE(ParseScene("canvas tall\n").ErrorText().find("or one of 720p, 1080p"), std::string::npos);
}

TEST(Scene, AThemeIsTheBaseThatTheScenesOwnStatementsChangeWhereverItStands) {
    const Scene dark = ParseScene("chart c\ntheme dark\n");
    ASSERT_TRUE(dark.Ok()) << dark.ErrorText();
    EXPECT_EQ(dark.Background, 0xFF0E1117u) << "the theme's background";
    EXPECT_TRUE(dark.Looks.Theme.HasColors);
    EXPECT_EQ(dark.Looks.Theme.Text, 0xFFD2D2D2u);
    EXPECT_TRUE(dark.Looks.Charts.at("c").Y.Grid) << "a chart starts from the theme's axes";
    EXPECT_FALSE(dark.Looks.Charts.at("c").X.Grid);
    // The scene's own statements win, before or after the theme.
    const Scene own = ParseScene("background #FFFFFFFF\nchart c\nxaxis c grid=yes\nyaxis c grid=no\ntheme dark\n");
    ASSERT_TRUE(own.Ok()) << own.ErrorText();
    EXPECT_EQ(own.Background, 0xFFFFFFFFu);
    EXPECT_TRUE(own.Looks.Charts.at("c").X.Grid);
    EXPECT_FALSE(own.Looks.Charts.at("c").Y.Grid);
    const Scene keyed = ParseScene("theme newsroom palette=#FF0000FF,#00FF00FF title-size=40 gridlines=both\nchart c\n");
    ASSERT_TRUE(keyed.Ok()) << keyed.ErrorText();
    EXPECT_EQ(keyed.Looks.Theme.Palette, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u}));
    EXPECT_EQ(keyed.Looks.Theme.Points.Title, 40);
    EXPECT_TRUE(keyed.Looks.Charts.at("c").X.Grid);
    EXPECT_EQ(ParseScene("chart c\n").Background, 0xFF000000u) << "no theme: as before";
}

TEST(Scene, BadThemesAreErrorsAtTheirPlace) {
    const struct {
        const char *Scene, *Error;
    } cases[] = {
        {"theme sepia\n", "scene:1:7: theme must be one of light, dark, newsroom, minimal, or file=PATH, not 'sepia'"},
        {"theme dark palette=red\n", "scene:1:20: palette must be colours #RRGGBBAA separated by commas, not 'red'"},
        {"theme dark title-size=2\n", "scene:1:23: title-size must be points from 4 to 200"},
        {"theme dark\ntheme light\n", "scene:2:1: a scene takes one theme statement"},
        {"at 1s theme dark\n", "scene:1:1: theme is a setting of the whole scene and takes no time"},
        {"theme dark shade=blue\n", "scene:1:12: unknown parameter"},
        {"chart c\ntitle c text=Hi size=1000\n", "scene:2:22: size must be points from 4 to 200, not '1000'"},
    };
    for (const auto &c : cases) {
        const std::string errors = ParseScene(c.Scene).ErrorText();
        EXPECT_NE(errors.find(c.Error), std::string::npos) << c.Scene << " gave:\n" << errors;
    }
}
