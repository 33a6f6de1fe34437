// The host-side checks of linova/HostChecks.h and linova/PointFileCheck.h: each trap a host
// can fall into is named, with its effect, before the block or file reaches a plug-in; and the
// point-file check counts the points the chart's own reader loads.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <linova/HostChecks.h>
#include <linova/PointFileCheck.h>

#include "CommandBlock.h"
#include "PointReader.h"

namespace {

using Block = std::vector<uint8_t>;
using host::Encoded;

// The check's verdict: "" for a sound block, else its message.
std::string ChartVerdict(const Block &b, uint32_t capacity = 512) {
    // The message buffer dies with this call, so the verdict is copied into a std::string before
    // returning. A caller may keep it even when the returned text lies in that buffer.
    char why[512];
    const char *fault = linova_check_chart_block(b.data(), static_cast<uint32_t>(b.size()), capacity, why, sizeof why);
    return fault != nullptr ? fault : "";
}

// Works as ChartVerdict does, but against the camera's command set and with a fixed capacity of
// 512. Command codes overlap between the two sets, so the same bytes can get different verdicts
// from the two helpers.
std::string CameraVerdict(const Block &b) {
    char why[512];
    const char *fault = linova_check_camera_block(b.data(), static_cast<uint32_t>(b.size()), 512, why, sizeof why);
    return fault != nullptr ? fault : "";
}

} // namespace

TEST(HostChecks, EveryBlockTheEncodersWriteIsSound) {
    const float v[3] = {0, 0, 1};
    const std::vector<Block> chart = {
        Encoded([](uint8_t *o) { return linova_encode_create_chart(o); }),
        Encoded([](uint8_t *o) { return linova_encode_repeat_next_range(o); }),
        Encoded([](uint8_t *o) { return linova_encode_handle_only(o, LINOVA_CHART_CMD_CREATE_LINE, 1); }),
        Encoded([](uint8_t *o) { return linova_encode_move_chart(o, 1, 0, 0, 1, -1, 2, 2, 0); }),
        Encoded([](uint8_t *o) { return linova_encode_set_chart_range(o, 1, 0, 0, -1, -1, 1, 1); }),
        Encoded([](uint8_t *o) { return linova_encode_set_chart_style(o, 1, 1, 0xFF000000); }),
        Encoded([](uint8_t *o) { return linova_encode_set_chart_axes(o, 1, 0.01f, 0, 0, 1, 1, 0, 0, 2, 2); }),
        Encoded([](uint8_t *o) { return linova_encode_set_chart_font(o, 512, 1, 0.05f, 4, "Sans", 0); }),
        Encoded([](uint8_t *o) { return linova_encode_load_line(o, 512, 2, "data/a.txt"); }),
        Encoded([](uint8_t *o) { return linova_encode_set_line_clip(o, 2, 0, 0, 1, 1, 0, 0); }),
        Encoded([](uint8_t *o) { return linova_encode_set_line_offset(o, 2, 1, 1, 0, 0); }),
        Encoded([](uint8_t *o) { return linova_encode_set_line_alpha(o, 2, 128, 0, 0); }),
        Encoded([](uint8_t *o) { return linova_encode_show(o, LINOVA_CHART_CMD_SHOW_LINE, 2, 1); }),
    };
    // The list carries no names, so a failure prints the command code from the block's first two
    // bytes to show which encoder's block was refused.
    for (const Block &b : chart) EXPECT_EQ(ChartVerdict(b), "") << "code " << linova_block_get_u16(b.data());
    // This lambda captures v by reference, which holds because the block is built within the same
    // expression. The pair of calls shows that 0 is accepted as well as 3 for the argument after
    // the buffer.
    EXPECT_EQ(CameraVerdict(Encoded([&](uint8_t *o) { return linova_encode_move_camera(o, 0, v, v, v, 1, 1, 0, 0); })), "");
    EXPECT_EQ(CameraVerdict(Encoded([&](uint8_t *o) { return linova_encode_move_camera(o, 3, v, v, v, 1, 1, 0, 0); })), "");
    EXPECT_EQ(CameraVerdict(Encoded([](uint8_t *o) { return linova_encode_camera_slot(o, LINOVA_CAMERA_CMD_ANNOUNCE_CAMERA, 1); })),
              "");
}

// The buffer that was too small for a LoadLine still holds the block before it; the length the
// encoder returned would send that block, or bytes past it, to the plug-in.
TEST(HostChecks, EachFaultOfABlockIsNamedWithItsEffect) {
    // The buffer is deliberately too small. LoadLine needs 14 bytes before the text, 34 for this
    // path and 1 for the closing zero, 49 in all against 32. The style block is encoded first so
    // that a valid command code is already in the buffer when the second encoder gives up.
    uint8_t buffer[32];
    linova_encode_set_chart_style(buffer, 7, 0, 0);
    const uint32_t needed = linova_encode_load_line(buffer, sizeof buffer, 9, "a/very/long/folder/name/points.txt");
    // Takes all 32 bytes, not the 49 the encoder asked for. Its size is then within the capacity
    // ChartVerdict passes, so the fault has to be found by comparing the length with the 15 bytes
    // SetChartStyle takes.
    const Block stale(buffer, buffer + sizeof buffer);
    char why[512];
    // The capacity given is the buffer's real size. Comparing it with the needed length is what
    // exposes the encoder's refusal, since the bytes themselves still look like a style command.
    const char *fault = linova_check_chart_block(buffer, needed, sizeof buffer, why, sizeof why);
    ASSERT_NE(fault, nullptr);
    EXPECT_STREQ(fault, "the block needs 49 bytes but the buffer holds 32: the encoder wrote nothing, and sending the "
                        "buffer would run the block still in it again (use a larger buffer)");

    // The text's closing zero is the block's last byte, so dropping it leaves "a.txt" running to
    // the end: 19 bytes instead of 20.
    Block unterminated = Encoded([](uint8_t *o) { return linova_encode_load_line(o, 512, 2, "a.txt"); });
    unterminated.pop_back();
    Block moveTooShort = Encoded([](uint8_t *o) { return linova_encode_move_chart(o, 1, 0, 0, 1, -1, 2, 2, 0); });
    moveTooShort.pop_back();
    // The extra byte comes after the zero that ends "Sans", so the text itself is still well
    // formed and the length alone, 22 against 21, gives the fault away.
    Block fontTooLong = Encoded([](uint8_t *o) { return linova_encode_set_chart_font(o, 512, 1, 0.05f, 4, "Sans", 0); });
    fontTooLong.push_back(0);
    struct Case {
        const char *What;
        Block Bytes;
        const char *Says; // a part of the message
    };
    // In the length messages the first number is the length given and the second the length the
    // command takes. The camera block shows why length matters: its code 2 is also a chart code,
    // DestroyChart, and 4 bytes against 10 tells them apart. The backslash case expects a system
    // where that character does not delimit folders.
    const std::vector<Case> cases = {
        {"one byte", Block{1}, "holds no command code"},
        {"an unknown code", Encoded([](uint8_t *o) { return linova_encode_handle_only(o, 17, 1); }), "17 is no chart command"},
        {"a camera code's block at the chart", Encoded([](uint8_t *o) { return linova_encode_camera_slot(o, 2, 1); }),
         "DestroyChart is 4 bytes long, not 10: the plug-in ignores"},
        {"a text without its zero", unterminated, "LoadLine: the text at byte 14 has no terminating zero"},
        {"a block one byte short", moveTooShort, "MoveChart is 34 bytes long, not 35"},
        {"a stale tail", fontTooLong, "SetChartFont is 22 bytes long, not 21: a longer block is a stale"},
        {"a stale buffer sent with the needed length", stale, "SetChartStyle is 32 bytes long, not 15"},
        {"handle 0", Encoded([](uint8_t *o) { return linova_encode_show(o, LINOVA_CHART_CMD_SHOW_CHART, 0, 1); }),
         "ShowChart names handle 0"},
        {"no file name", Encoded([](uint8_t *o) { return linova_encode_load_line(o, 512, 2, ""); }), "LoadLine names no file"},
        {"a Windows delimiter", Encoded([](uint8_t *o) { return linova_encode_load_line(o, 512, 2, "data\\a.txt"); }),
         "holds a '\\', which is no folder delimiter on this system"},
    };
    // A block wrongly passed as sound fails here too: its verdict is the empty string, in which no
    // non-empty part can be found.
    for (const Case &c : cases) {
        const std::string verdict = ChartVerdict(c.Bytes);
        EXPECT_NE(verdict.find(c.Says), std::string::npos) << c.What << ": " << verdict;
    }
    // The code of a create-chart block is MoveCamera's in the camera set, so the fault is reported
    // as a wrong length and not as an unknown command.
    EXPECT_NE(CameraVerdict(Encoded([](uint8_t *o) { return linova_encode_create_chart(o); })).find("MoveCamera is 2 bytes"),
              std::string::npos);
    // The code is stored low byte first, so the bytes 4, 0 read as command 4.
    EXPECT_NE(CameraVerdict(Block{4, 0, 1, 0}).find("4 is no camera command"), std::string::npos);
    // Parentheses matter: they make 52 zero bytes, whereas braces would make a block of the two
    // bytes 52 and 0.
    EXPECT_NE(CameraVerdict(Block(52, 0)).find("0 is no camera command"), std::string::npos);
}

TEST(HostChecks, TheVerdictAloneNeedsNoRoomForTheMessage) {
    const Block b{1};
    // With no buffer the result must still be non-null, so callers can test the return value
    // without providing room for the text.
    EXPECT_NE(linova_check_chart_block(b.data(), 1, 1, nullptr, 0), nullptr);
    // Eight bytes hold seven characters and the closing zero, so the message is cut to "a block"
    // and stays terminated.
    char tiny[8];
    EXPECT_STREQ(linova_check_chart_block(b.data(), 1, 1, tiny, sizeof tiny), "a block");
    // A null block is a fault even though its stated length, 10, fits the capacity.
    EXPECT_NE(linova_check_chart_block(nullptr, 10, 10, tiny, sizeof tiny), nullptr);
}

TEST(HostChecks, TheLinkAndTheBasePathTrapsAreNamed) {
    // Captures nothing, so it converts to the plain function pointer the link holds.
    auto proc = [](uintptr_t, const uint8_t *, void *) {};
    char why[512];
    linova_host_link link{proc, 0};
    ASSERT_NE(linova_check_host_link(&link, why, sizeof why), nullptr);
    EXPECT_NE(std::string(why).find("UserData is 0: the plug-ins then announce no slot"), std::string::npos) << why;
    // The steps change one field at a time. Once the link passes with UserData 1, the next failure
    // can come only from the null Proc.
    link.UserData = 1;
    EXPECT_EQ(linova_check_host_link(&link, why, sizeof why), nullptr);
    link.Proc = nullptr;
    EXPECT_NE(linova_check_host_link(&link, why, sizeof why), nullptr);
    EXPECT_NE(linova_check_host_link(nullptr, why, sizeof why), nullptr);

    // A path with the part of the message it must produce.
    struct Case {
        const char *Path;
        const char *Says; // "" for a sound path
    };
    // Either kind of slash is accepted at the end of a base path, and a drive letter counts as
    // absolute, unlike the file name in LoadLine, where a backslash is refused.
    const Case cases[] = {
        {"/data/points/", ""},
        {"C:\\data\\", ""},
        {"/data/points", "does not end in a folder delimiter: the chart takes its last part for a file name"},
        {"data/", "is relative: the chart takes it from the host executable's folder"},
        {"./data/", "is relative"},
        {"", "the base path is empty"},
    };
    for (const Case &c : cases) {
        const char *fault = linova_check_base_path(c.Path, static_cast<int32_t>(std::strlen(c.Path)), why, sizeof why);
        const std::string verdict = fault != nullptr ? fault : "";
        // The sound paths need a branch of their own: searching for an empty string succeeds in
        // any verdict, so the other branch would pass even when a fault was reported.
        if (*c.Says == '\0') EXPECT_EQ(verdict, "") << c.Path;
        else EXPECT_NE(verdict.find(c.Says), std::string::npos) << c.Path << ": " << verdict;
    }
    EXPECT_NE(linova_check_base_path(nullptr, 5, why, sizeof why), nullptr);
    // The text is a sound path, so the negative count alone must cause the fault.
    EXPECT_NE(linova_check_base_path("/data/", -1, why, sizeof why), nullptr) << "a count below 1 is the empty text";
}

namespace {

// Serves a string from memory as the chart's point source, so the plug-in's reader can be run on
// test text without a file.
class Bytes : public chart::TPointSource {
  public:
    // Size is taken from the member Text, not from the parameter text, which has been moved from
    // by then.
    explicit Bytes(std::string text) : Text(std::move(text)) { Size = static_cast<int64_t>(Text.size()); }
    size_t Read(int64_t at, char *to, size_t count) override {
        // Reads are cut at the end of the text: with 10 bytes, asking for 5 at offset 8 gives 2,
        // and at offset 10 gives 0. The comparison comes first because the unsigned subtraction
        // would wrap for an offset past the end.
        const size_t from = static_cast<size_t>(at), n = from < Text.size() ? std::min(count, Text.size() - from) : 0;
        std::memcpy(to, Text.data() + from, n);
        return n;
    }
    std::string Text;
};

// Loads the text with the plug-in's reader and returns how many points came out. The tests take
// their expected count from here, so a change in what the reader accepts shows up as a
// disagreement with the check.
size_t ReaderPoints(const std::string &text) {
    Bytes source(text);
    framework::PluginVector<chart::TColorVertex> points;
    chart::ReadPoints(source, 0, points, nullptr);
    return points.size();
}

} // namespace

// Each file is read by the check and by the plug-in's reader: the check counts the points the
// reader loads, and names what keeps the rest out.
TEST(PointFileCheck, CountsWhatTheChartLoadsAndSaysWhyNotTheRest) {
    struct Case {
        const char *What;
        std::string Text;
        const char *Says; // "" when every line loads with its colour
    };
    // A sound line, put before or after a faulty one to show that line numbers count from 1 and
    // that the fault is tied to the right line.
    const std::string ok = "1\t2\tFF0000FF\r\n";
    // The first case also fixes what is allowed: signs, exponents, lower-case hex digits and
    // blanks around the numbers. A blank after the colour is not. Where a file has two faults, as
    // with LF line ends and no TABs, the line end is the one named.
    const std::vector<Case> cases = {
        {"CR LF lines", ok + "-3.5\t4e1\t00ff0080\r\n 5 \t 6\t0000FFFF\r\n", ""},
        {"the last line without a line end", ok + "3\t4\tFF0000FF", "the last line (2) has no line end"},
        {"the last line ending in CR", ok + "3\t4\tFF0000FF\r", "the last line (2) ends in CR as the file's last byte"},
        {"LF line ends", "1\t2\tFF0000FF\n3\t4\tFF0000FF\n", "line 1 ends in LF alone"},
        {"LF line ends after CR LF ones", ok + ok + "1\t2\tFF0000FF\n", "line 3 ends in LF alone"},
        {"LF line ends without TABs", "1 2\n3 4\n", "line 1 ends in LF alone"},
        {"a line without TAB", ok + "1 2 FF0000FF\r\n" + ok, "line 2 has no TAB"},
        {"one TAB", ok + "1\t2\r\n", "line 2 has one TAB only"},
        {"a third TAB", "1\t2\tFF0000FF\t\r\n", "line 1 has a third TAB"},
        {"an empty line", ok + "\r\n" + ok, "line 2 is empty"},
        {"x no number", "1,5\t2\tFF0000FF\r\n", "line 1: x \"1,5\" is not a number"},
        {"y no number", ok + "1\tabc\tFF0000FF\r\n", "line 2: y \"abc\" is not a number"},
        {"a short colour", ok + "1\t2\tFF0000F\r\n" + ok, "line 2: the colour \"FF0000F\" is not 8 hex digits"},
        {"a blank after the colour", "1\t2\tFF0000FF \r\n" + ok, "line 1: the colour"},
        {"an empty file", "", "the file is empty"},
    };
    for (const Case &c : cases) {
        char why[512];
        // No case has more than three lines, so 99 can never be a right count, and a check that
        // left it unset would fail the comparison below.
        unsigned long points = 99;
        const char *fault = linova_check_point_text(c.Text.data(), c.Text.size(), ".", &points, why, sizeof why);
        const std::string verdict = fault != nullptr ? fault : "";
        if (*c.Says == '\0') EXPECT_EQ(verdict, "") << c.What;
        else EXPECT_NE(verdict.find(c.Says), std::string::npos) << c.What << ": " << verdict;
        // Compared for faulty files as well as sound ones: the count must match the reader's even
        // when a message is returned.
        EXPECT_EQ(points, ReaderPoints(c.Text)) << c.What;
    }
}

TEST(PointFileCheck, ReadsAFileAndNamesAMissingOne) {
    char why[512];
    // Starts at a non-zero value so that the 0 expected below proves the check resets the count
    // when the file cannot be read.
    unsigned long points = 9;
    EXPECT_NE(linova_check_point_file("/nonexistent/points.txt", nullptr, &points, why, sizeof why), nullptr);
    EXPECT_EQ(points, 0u);
    EXPECT_NE(std::string(why).find("no point file can be read at \"/nonexistent/points.txt\""), std::string::npos);
    // The same line is refused in the cases above, where the separator is "."; with "," its x is a
    // number and the point counts.
    const char *decimalComma = "1,5\t2\tFF0000FF\r\n";
    EXPECT_EQ(linova_check_point_text(decimalComma, std::strlen(decimalComma), ",", &points, why, sizeof why), nullptr);
    EXPECT_EQ(points, 1u) << "with the user's separator";
}
