// The installer's decisions and copy, natively with temporary folders.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "KopiroCore.h"
#include "TempFolder.h"
#include "PosixPlatform.h"

using namespace installer;

namespace {

// Each test gets a fresh tree of its own: `tool/` holds the file to copy, `work/` is the default
// current folder and `windows/system32/` the other target. The tests build a platform over these
// folders, call FormCreate, then Show, then Install, and look at what is on disk afterwards.
class Kopiro : public ::testing::Test {
  protected:
    void SetUp() override {
        Root = Temp.Path;
        // mkdir makes one level at a time, so "windows" must stand before "windows/system32" in
        // the list.
        for (const char *d : {"tool", "work", "windows", "windows/system32"}) mkdir((Root + d).c_str(), 0755);
        Tool = Root + "tool/", Work = Root + "work/", System32 = Root + "windows/system32/";
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next call looks at it.
    static void Write(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }
    // A missing file reads as an empty string, so a match with non-empty text also shows that the
    // file exists.
    static std::string Read(const std::string &path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // True for a folder as well as a file; tests that care about the difference check S_ISDIR
    // themselves.
    static bool Exists(const std::string &path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    // An empty `dll` stands for a start without a parameter, an empty `current` for `work`. The
    // folders go in without a closing slash, while TKopiro's CurrentFolder is expected to have
    // one.
    TPosixPlatform Platform(const std::string &dll = "x.dll", const std::string &current = "") {
        return TPosixPlatform(Tool + "Kopiro.exe", dll, Root + "windows", current.empty() ? Root + "work" : current);
    }
    testing_files::TempFolder Temp{"kopiro"};
    // Tool, Work and System32 end in a slash, so a file name is appended directly.
    std::string Root, Tool, Work, System32;
};

// The files in `folder` whose names start with `prefix`.
std::vector<std::string> Named(const std::string &folder, const std::string &prefix) {
    // A folder that cannot be opened gives the same empty list as one without a match. readdir
    // promises no order, hence the sort before comparing.
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(Kopiro, APresentDllEndsTheProgramWithoutAskingOrCopying) {
    struct Case {
        bool InWork, InSystem32;
    } cases[] = {{true, false}, {false, true}, {true, true}};
    for (const Case &c : cases) {
        std::filesystem::remove(Work + "x.dll");
        std::filesystem::remove(System32 + "x.dll");
        if (c.InWork) Write(Work + "x.dll", "w");
        if (c.InSystem32) Write(System32 + "x.dll", "s");
        // The source is there in every case, so Ended can only come from the copy already in a
        // target folder, not from having nothing to install.
        Write(Tool + "x.dll", "tool");
        TPosixPlatform p = Platform();
        TKopiro k(p);
        k.FormCreate();
        EXPECT_TRUE(k.AlreadyInstalled);
        EXPECT_EQ(k.Show(), TStage::Ended);
        EXPECT_EQ(Exists(Work + "x.dll"), c.InWork);
        EXPECT_EQ(Exists(System32 + "x.dll"), c.InSystem32);
    }
}

TEST_F(Kopiro, AnAbsentDllIsCopiedFromBesideTheToolToTheChosenFolder) {
    Write(Tool + "x.dll", "the dll");
    for (TChoice choice : {TChoice::ProgramFolder, TChoice::System32}) {
        // Without this the file copied in the first round would count as present in the second,
        // and Show would give Ended instead of Asking.
        std::filesystem::remove(Work + "x.dll");
        std::filesystem::remove(System32 + "x.dll");
        TPosixPlatform p = Platform();
        TKopiro k(p);
        k.FormCreate();
        EXPECT_EQ(k.CurrentFolder, Root + "work/");
        EXPECT_EQ(k.ToolFolder, Tool);
        EXPECT_EQ(k.Show(), TStage::Asking);
        EXPECT_EQ(k.Install(choice), ecInstalled);
        const std::string target = (choice == TChoice::ProgramFolder ? Work : System32) + "x.dll";
        EXPECT_EQ(Read(target), "the dll");
        // The dot after "x.dll" in the prefix leaves out the installed file itself and matches
        // only leftovers such as "x.dll.kopiro-123-1".
        EXPECT_EQ(Named(choice == TChoice::ProgramFolder ? Work : System32, "x.dll."), std::vector<std::string>{});
    }
}

TEST_F(Kopiro, AMissingSourceOrNoParameterShowsTheSourceMessageAndTheClickCopiesNothing) {
    for (const std::string dll : {"x.dll", ""}) {
        TPosixPlatform p = Platform(dll);
        TKopiro k(p);
        k.FormCreate();
        EXPECT_EQ(k.DllName, dll);
        EXPECT_EQ(k.Show(), TStage::SourceMissing);
        // Install is called although Show already reported the missing source: it has to refuse by
        // itself and not rely on the stage.
        EXPECT_EQ(k.Install(TChoice::ProgramFolder), ecSourceMissing);
        EXPECT_FALSE(Exists(Work + "x.dll"));
    }
}

TEST_F(Kopiro, WhenTheCurrentFolderIsTheToolsFolderTheDllCountsAsPresent) {
    Write(Tool + "x.dll", "tool");
    // Source and "installed" file are one and the same here, so going on would mean copying the
    // file onto itself.
    TPosixPlatform p = Platform("x.dll", Root + "tool");
    TKopiro k(p);
    k.FormCreate();
    EXPECT_EQ(k.Show(), TStage::Ended);
}

TEST_F(Kopiro, AFolderNamedLikeTheDllIsNoFileAndIsLeftAlone) {
    Write(Tool + "x.dll", "tool");
    mkdir((Work + "x.dll").c_str(), 0755);
    TPosixPlatform p = Platform();
    TKopiro k(p);
    k.FormCreate();
    // Only a file counts as installed, so the user is still asked; the copy then fails because the
    // folder holds the target name, and its temporary file must go too.
    EXPECT_FALSE(k.AlreadyInstalled);
    EXPECT_EQ(k.Show(), TStage::Asking);
    EXPECT_EQ(k.Install(TChoice::ProgramFolder), ecCopyFailed);
    struct stat st;
    ASSERT_EQ(stat((Work + "x.dll").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(Named(Work, "x.dll."), std::vector<std::string>{});
}

TEST_F(Kopiro, ATargetThatAppearsBeforeTheCopyStaysUntouched) {
    Write(Tool + "x.dll", "tool");
    TPosixPlatform p = Platform();
    TKopiro k(p);
    k.FormCreate();
    EXPECT_EQ(k.Show(), TStage::Asking);
    // The target appears between the check and the click, so the presence found by FormCreate is
    // out of date and the copy itself must refuse to replace a file.
    Write(System32 + "x.dll", "someone else's");
    EXPECT_EQ(k.Install(TChoice::System32), ecCopyFailed);
    EXPECT_EQ(Read(System32 + "x.dll"), "someone else's");
}

TEST_F(Kopiro, ACopyThatFailsPartWayLeavesNoFile) {
    mkdir((Tool + "x.dll").c_str(), 0755); // opens, but every read fails: the copy is cut short
    TPosixPlatform p = Platform();
    EXPECT_FALSE(SafeCopy(p, Tool + "x.dll", Work + "x.dll"));
    // No dot in this prefix: it covers both the target and the temporary names.
    EXPECT_EQ(Named(Work, "x.dll"), std::vector<std::string>{});
}

TEST_F(Kopiro, FilesCarryingTheTemporaryNamesAreNeverTouched) {
    Write(Tool + "x.dll", "the dll");
    // This must match the names SafeCopy makes from the process id and a number; if they differ,
    // nothing collides and the test proves nothing.
    const std::string stem = "x.dll.kopiro-" + std::to_string(getpid()) + "-";
    // Someone else's files under the first temporary names, and under the name older
    // versions used; the copy takes the next free name and leaves them as they were.
    const std::vector<std::string> others = {stem + "1", stem + "2", "x.dll.kopiro-part"};
    for (const std::string &name : others) Write(Work + name, "not ours");
    TPosixPlatform p = Platform();
    TKopiro k(p);
    k.FormCreate();
    ASSERT_EQ(k.Show(), TStage::Asking);
    EXPECT_EQ(k.Install(TChoice::ProgramFolder), ecInstalled);
    EXPECT_EQ(Read(Work + "x.dll"), "the dll");
    for (const std::string &name : others) EXPECT_EQ(Read(Work + name), "not ours") << name;
    std::vector<std::string> expected = others;
    std::sort(expected.begin(), expected.end());
    // Named sorts, so the expected names are sorted too. Equal lists also show that the copy's own
    // temporary file is gone.
    EXPECT_EQ(Named(Work, "x.dll."), expected);
}

TEST_F(Kopiro, AFolderUnderATemporaryNameIsPassedOverAndStays) {
    Write(Tool + "x.dll", "the dll");
    const std::string part = Work + "x.dll.kopiro-" + std::to_string(getpid()) + "-1";
    mkdir(part.c_str(), 0755);
    TPosixPlatform p = Platform();
    EXPECT_TRUE(SafeCopy(p, Tool + "x.dll", Work + "x.dll")); // a taken name, whatever it is
    struct stat st;
    EXPECT_TRUE(stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

TEST_F(Kopiro, NamesThatLeadOutOfTheTargetFoldersAreRefusedAndNothingIsCopied) {
    // As if started in work/deep: "../x.dll" would find a source above the tool's folder
    // and land in work/ or in windows/ instead of system32/.
    mkdir((Work + "deep").c_str(), 0755);
    Write(Root + "x.dll", "above the tool");
    Write(Tool + "x.dll", "the dll");
    // Backslashes and colons are refused here too, although they are ordinary characters in a
    // POSIX file name, because on Windows they separate folders and drives.
    const std::string names[] = {"../x.dll", "..\\x.dll", "sub/x.dll", "C:x.dll", "C:\\x.dll", "..", ".", ""};
    for (const std::string &name : names) {
        for (TChoice choice : {TChoice::ProgramFolder, TChoice::System32}) {
            TPosixPlatform p = Platform(name, Work + "deep");
            TKopiro k(p);
            k.FormCreate();
            EXPECT_FALSE(k.AlreadyInstalled) << name;
            EXPECT_EQ(k.Show(), TStage::SourceMissing) << name;
            EXPECT_EQ(k.Install(choice), ecSourceMissing) << name;
        }
        EXPECT_FALSE(IsBareName(name)) << name;
    }
    EXPECT_EQ(Named(Work, "x.dll"), std::vector<std::string>{});
    EXPECT_EQ(Named(Work + "deep", "x.dll"), std::vector<std::string>{});
    EXPECT_EQ(Named(Root + "windows", "x.dll"), std::vector<std::string>{});
    EXPECT_EQ(Named(System32, "x.dll"), std::vector<std::string>{});
    // Dots are refused only when "." or ".." is the whole name; inside a longer name they lead
    // nowhere, and a space is fine.
    for (const std::string name : {"x.dll", "x..dll", "...dll", "Kopiro test.dll"}) EXPECT_TRUE(IsBareName(name)) << name;
}

TEST_F(Kopiro, ANameAlreadyPresentAboveTheCurrentFolderDoesNotCountAsInstalled) {
    mkdir((Work + "deep").c_str(), 0755);
    Write(Work + "x.dll", "present one folder up");
    // Joined to `work/deep/`, the name reaches the file that exists in `work/`, so a plain
    // existence check would say installed; the name has to be refused first.
    TPosixPlatform p = Platform("../x.dll", Work + "deep");
    TKopiro k(p);
    k.FormCreate();
    EXPECT_FALSE(k.AlreadyInstalled);
    EXPECT_EQ(k.Show(), TStage::SourceMissing);
}
