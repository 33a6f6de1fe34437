// stage batch without a scheduler: an animation cut into parts and run as local processes
// gives a single render's bytes; a re-run takes only verified parts; bad input is refused
// before anything runs; the quoting that job scripts rely on.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SceneTemplate.h"
#include "Slurm.h"
#include "StageProgram.h"
#include "TempFolder.h"

using namespace testing_files;
using namespace host::batch;

namespace {

// Three seconds at 12 fps make 36 steps and 37 frames, numbered 0 to 36. The tests below count on
// those frames and on the part ranges cut from them, so a change to fps or duration must be
// carried over there.
const char *AnimationScene = R"(canvas 160x90
fps 12
duration 3s
background #FFFFFFFF
chart c
range c xmin=0 xmax=10 ymin=-1.5 ymax=1.5
show c
line w chart=c
load w file=points.txt
clip w right=0
show w
at 0s
clip w right=1 over=3s
)";

// The three fields carry the names of the table's header, name,low,file. Each stands here once,
// which the hand-filled copy in the poster test relies on.
const char *PosterTemplate = R"(canvas 120x80
fps 10
duration 1s
background #FFFFFFFF
chart c
title c text="{{name}}"
range c xmin=0 xmax=10 ymin={{low}} ymax=1.5
show c
line w chart=c
load w file={{file}}
show w
)";

// Reads in binary mode so that comparisons see exact bytes. A file that cannot be opened gives an
// empty string, so callers check the exit code of the run that made it first.
std::string Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// GoogleTest builds a new fixture object for each test, so each starts with its own folder and
// newly written inputs, and no batch state passes from one test to the next.
class BatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Write("points.txt", "0\t0\tFF0000FF\r\n3\t1\tFF0000FF\r\n6\t-1\t00FF00FF\r\n10\t0.5\t0000FFFF\r\n");
        Write("a.scene", AnimationScene);
        Write("poster.tmpl", PosterTemplate);
    }
    std::string Write(const std::string &name, const std::string &text) {
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before a stage process reads it. Opening truncates, which lets a test write the
        // same name again.
        std::ofstream(Folder + name, std::ios::binary) << text;
        return Folder + name;
    }
    // Runs stage in the test's folder; `environment`: shell words before it ("export X=Y &&").
    Outcome Stage(const std::string &args, const std::string &environment = "") {
        // The cd comes first, so relative names in the arguments and in the environment words
        // resolve in the test's folder.
        return RunStage(STAGE_PROGRAM, args, "cd '" + Folder + "' && " + environment);
    }
    std::vector<std::string> Files(const std::string &folder) {
        std::vector<std::string> names;
        // Directory order is unspecified, hence the sort below. Subfolders are listed by name too,
        // but not entered.
        for (const auto &e : std::filesystem::directory_iterator(Folder + folder)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    TempFolder Temp{"batch-test"};
    // Members are initialised in order of declaration, so Temp must stay above Folder. File names
    // are appended directly to this path.
    std::string Folder = Temp.Path;
};

} // namespace

TEST_F(BatchTest, LocalPartsGiveTheSingleRendersBytes) {
    std::filesystem::create_directory(Folder + "frames"); // named without its '/' below
    for (const char *out : {"frames", "a.webp", "a.gif"}) {
        // The slash asks for a folder of frames: "frames" becomes "single-frames/", while "a.gif"
        // becomes "single-a.gif". The same slash later selects the folder comparison.
        const std::string single = std::string("single-") + out + (std::string(out) == "frames" ? "/" : "");
        ASSERT_EQ(Stage("render a.scene -o " + single + " --quiet").Exit, 0) << out;
        const Outcome run = Stage(std::string("batch local a.scene -o ") + out + " --parts 3 --jobs 2 --quiet");
        ASSERT_EQ(run.Exit, 0) << run.Output;
        if (single.back() != '/') {
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary files.
            EXPECT_TRUE(Bytes(Folder + single) == Bytes(Folder + out)) << out;
            continue;
        }
        ASSERT_EQ(Files(single), Files(out));
        EXPECT_EQ(Files(out).size(), 37u);
        for (const std::string &name : Files(out))
            ASSERT_TRUE(Bytes(Folder + single + name) == Bytes(Folder + out + "/" + name)) << name;
    }
}

TEST_F(BatchTest, AReRunRendersOnlyPartsThatAreNotVerified) {
    // Four parts of 37 frames come out as 0..9, 10..19, 20..29 and 30..36: ten each and seven in
    // the last.
    ASSERT_EQ(Stage("batch local a.scene -o f/ --parts 4 --quiet").Exit, 0);
    const std::string reference = Bytes(Folder + "f/frame-00012.png");
    // Part 1 damaged in place (same size, another byte), part 2 without its record.
    {
        // Opening with both in and out keeps the content, where out alone would truncate the file.
        // The enclosing braces close the stream, so the changed byte is on disk before the second
        // run.
        std::fstream frame(Folder + "f.batch/parts/00001/frame-00012.png", std::ios::in | std::ios::out | std::ios::binary);
        frame.seekp(100);
        frame.put('\x55');
    }
    // The frames of part 2 stay as they are; without the record they must not be accepted.
    std::remove((Folder + "f.batch/parts/00002.record").c_str());
    const Outcome again = Stage("batch local a.scene -o f/ --parts 4 --quiet");
    ASSERT_EQ(again.Exit, 0) << again.Output;
    // Finding npos means the line is absent: parts 0 and 3 were untouched and must be taken as
    // they stand.
    EXPECT_EQ(again.Output.find("part 0 (frames 0..9): rendered"), std::string::npos) << again.Output;
    EXPECT_EQ(again.Output.find("part 3 (frames 30..36): rendered"), std::string::npos) << again.Output;
    EXPECT_NE(again.Output.find("part 1 (frames 10..19): rendered"), std::string::npos) << again.Output;
    EXPECT_NE(again.Output.find("part 2 (frames 20..29): rendered"), std::string::npos) << again.Output;
    // Frame 12 belongs to damaged part 1, so this shows that the new render also reached the
    // output folder.
    EXPECT_TRUE(Bytes(Folder + "f/frame-00012.png") == reference);
    // An edited scene is another plan: nothing of the old one is taken.
    std::ofstream(Folder + "a.scene", std::ios::app) << "at 1s\nrange c xmin=1 xmax=9 ymin=-1 ymax=1 over=1s\n";
    const Outcome edited = Stage("batch local a.scene -o f/ --parts 4 --quiet");
    ASSERT_EQ(edited.Exit, 0) << edited.Output;
    EXPECT_NE(edited.Output.find("held parts of another plan"), std::string::npos) << edited.Output;
    // The edit begins at 1 s, which is frame 12, while part 0 ends at frame 9 (0.75 s). It is
    // still rendered again, because reuse depends on the whole plan and not on whether a part's
    // own frames changed.
    EXPECT_NE(edited.Output.find("part 0 (frames 0..9): rendered"), std::string::npos) << edited.Output;
}

TEST_F(BatchTest, ATemplateAndATableGiveAPosterARow) {
    // The quoted "south, far" has a comma inside one field. Three rows at two per task leave an
    // uneven last task.
    Write("rows.csv", "name,low,file\nnorth,-1,points.txt\n\"south, far\",-2,points.txt\nwest,-3,points.txt\n");
    const Outcome run = Stage("batch local poster.tmpl --table rows.csv -o 'posters/{{name}}.png' --per-task 2 --quiet");
    ASSERT_EQ(run.Exit, 0) << run.Output;
    // The batch's own folder sits beside the pictures, so it appears in the listing.
    EXPECT_EQ(Files("posters"), (std::vector<std::string>{"batch", "north.png", "south, far.png", "west.png"}));
    std::string scene = PosterTemplate;
    // The template is filled by hand to get a reference independent of the program's own field
    // filling. The first pair spells out its type so that the bare braces after it can be deduced.
    for (auto [field, value] : {std::pair{"{{name}}", "west"}, {"{{low}}", "-3"}, {"{{file}}", "points.txt"}})
        scene.replace(scene.find(field), std::string(field).size(), value);
    Write("west.scene", scene);
    ASSERT_EQ(Stage("render west.scene -o west.png --quiet").Exit, 0);
    EXPECT_TRUE(Bytes(Folder + "west.png") == Bytes(Folder + "posters/west.png"));
}

// Each bad input: its exit code and the message that names the fault; nothing is rendered.
TEST_F(BatchTest, BadInputIsRefusedWithItsReason) {
    struct Case {
        const char *Table; // rows.csv, "" for none
        const char *Args;
        const char *Environment;
        int Exit;
        const char *Says;
    };
    const std::string header = "name,low,file\n";
    const Case cases[] = {
        {"north,-1,points.txt\n", "-o 'p/{{nmae}}.png'", "", 2, "-o: unknown field '{{nmae}}' (the table has name, low, file)"},
        {"north,-1,nosuch.txt\n", "-o 'p/{{name}}.png'", "", 2, "rows.csv:2: the row's scene: "},
        {"north,-1\n", "-o 'p/{{name}}.png'", "", 2, "rows.csv:2: the row has 2 fields, the header 3"},
        {"", "-o 'p/{{name}}.png'", "", 2, "the table has a header and no rows"},
        {"../up,-1,points.txt\n", "-o 'p/{{name}}.png'", "", 2, "the output name '../up.png' is no plain file name"},
        {"a,-1,points.txt\na,-2,points.txt\n", "-o 'p/{{name}}.png'", "", 2, "is named twice"},
        {"\"two\nlines\",-1,points.txt\n", "-o 'p/{{name}}.png'", "", 2, "holds a line break"},
        {"north,-1,points.txt\n", "-o 'p/{{name}}/x.png'", "", 2, "fields go in the output's name"},
        {"north,-1,points.txt\n", "-o p/", "", 2, "-o needs a name for each scene"},
        {"north,-1,points.txt\n", "-o 'p/{{name}}.png' --samples 3", "", 2, "--samples needs 1, 2, 4 or 8"},
    };
    for (const Case &c : cases) {
        Write("rows.csv", header + c.Table);
        const Outcome run = Stage(std::string("batch local poster.tmpl --table rows.csv ") + c.Args, c.Environment);
        EXPECT_EQ(run.Exit, c.Exit) << c.Args << "\n" << run.Output;
        EXPECT_NE(run.Output.find(c.Says), std::string::npos) << c.Args << "\n" << run.Output;
        // The cases share the output folder p, so one that created it would also fail the checks
        // after it.
        EXPECT_FALSE(std::filesystem::exists(Folder + "p")) << c.Args;
    }
    const Outcome noTable = Stage("batch local poster.tmpl --table nosuch.csv -o 'p/{{name}}.png'");
    EXPECT_EQ(noTable.Exit, 2);
    EXPECT_NE(noTable.Output.find("nosuch.csv: cannot read the table: no such file"), std::string::npos) << noTable.Output;
    Write("open.tmpl", "canvas 120x80\ntitle c text=\"{{name\"\n");
    Write("rows.csv", header + "north,-1,points.txt\n");
    const Outcome unclosed = Stage("batch local open.tmpl --table rows.csv -o 'p/{{name}}.png'");
    EXPECT_EQ(unclosed.Exit, 2);
    // In the second line, title c text=" takes 14 characters, so the open braces start at column
    // 15.
    EXPECT_NE(unclosed.Output.find("open.tmpl:2:15: '{{' without its closing '}}'"), std::string::npos) << unclosed.Output;
    std::string clear = AnimationScene;
    // Nine characters are the # and eight digits; the last two are the alpha, now 00.
    clear.replace(clear.find("#FFFFFFFF"), 9, "#FFFFFF00");
    Write("clear.scene", clear);
    const Outcome clearGif = Stage("batch local clear.scene -o clear.gif");
    EXPECT_EQ(clearGif.Exit, 2);
    EXPECT_NE(clearGif.Output.find("a GIF of a scene with a transparent background is not made from slices"),
              std::string::npos) << clearGif.Output;
    const Outcome noBatch = Stage("batch status nowhere");
    EXPECT_EQ(noBatch.Exit, 2);
    EXPECT_NE(noBatch.Output.find("holds no batch"), std::string::npos) << noBatch.Output;
}

TEST_F(BatchTest, AnUnreachableSchedulerIsAnErrorBeforeAnyPartRuns) {
    struct Case {
        const char *Environment, *Says;
    };
    // A controller on a port where nothing listens; a short timeout keeps the test quick.
    Write("dead.conf", "ClusterName=none\nSlurmctldHost=localhost(127.0.0.1)\nSlurmctldPort=9\nMessageTimeout=1\n"
                       "NodeName=localhost CPUs=1\nPartitionName=p Nodes=ALL Default=YES\n");
    const Case cases[] = {
        {"PATH=/nonexistent", "the sbatch program is not on PATH"},
        {"SLURM_CONF=dead.conf", "Slurm did not take the batch (sbatch exit code 1): sbatch: error: Batch job submission "
                                 "failed: Unable to contact slurm controller"},
    };
    for (const Case &c : cases) {
        // A rfind from position 0 tests for a prefix. The second case needs a real sbatch, and a
        // machine without one gets a failure instead of a silent skip.
        if (std::string(c.Environment).rfind("SLURM", 0) == 0 && std::system("command -v sbatch >/dev/null") != 0) {
            ADD_FAILURE() << "sbatch is not installed (apt-get install slurm-client)";
            continue;
        }
        const Outcome run = Stage("batch submit a.scene -o f/", std::string("export ") + c.Environment + " &&");
        // Exit code 1 sets a scheduler failure apart from the 2 that refused input gives.
        EXPECT_EQ(run.Exit, 1) << c.Environment << "\n" << run.Output;
        EXPECT_NE(run.Output.find(c.Says), std::string::npos) << run.Output;
        EXPECT_FALSE(std::filesystem::exists(Folder + "f")) << c.Environment;
    }
}

// The job scripts quote each path; the shell gives back every byte as it was.
TEST(BatchQuoting, TheShellReadsAQuotedPathAsItIs) {
    for (const std::string text : {"plain", "with space", "it's", "'", "''", "$(touch x); `id` \"q\" \\ * ?", "-n", ""}) {
        // With a fixed '%s' format, printf adds no newline and interprets neither backslashes nor
        // "-n" in the text, so a difference comes from the quoting.
        const std::string command = "printf '%s' " + ShellQuote(text);
        FILE *pipe = popen(command.c_str(), "r");
        std::string out;
        // The int holds EOF apart from a byte of value 255.
        for (int c; (c = std::fgetc(pipe)) != EOF;) out += static_cast<char>(c);
        pclose(pipe);
        EXPECT_EQ(out, text);
    }
}

TEST(SceneTemplates, FieldsAreFilledAndUnknownOnesNamed) {
    const std::vector<std::string> columns = {"name", "v"};
    // Values match columns by position, spaces inside the braces are ignored, and a field may
    // occur twice.
    EXPECT_EQ(FillFields("a {{name}} b {{ v }} {{name}}", columns, {"x", "1"}), "a x b 1 x");
    EXPECT_EQ(FillFields("no fields", columns, {"x", "1"}), "no fields");
    std::vector<std::string> errors;
    EXPECT_FALSE(CheckFields("line one\nx {{other}} {{v}}", "t.scene", columns, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "t.scene:2:3: unknown field '{{other}}' (the table has name, v)");
}
