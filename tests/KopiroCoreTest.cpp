// The installer's decisions and copy, natively with temporary folders.
#include <sys/stat.h>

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

class Kopiro : public ::testing::Test {
  protected:
    void SetUp() override {
        Root = Temp.Path;
        for (const char *d : {"tool", "work", "windows", "windows/system32"}) mkdir((Root + d).c_str(), 0755);
        Tool = Root + "tool/", Work = Root + "work/", System32 = Root + "windows/system32/";
    }
    static void Write(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string Read(const std::string &path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static bool Exists(const std::string &path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
    TPosixPlatform Platform(const std::string &dll = "x.dll", const std::string &current = "") {
        return TPosixPlatform(Tool + "Kopiro.exe", dll, Root + "windows", current.empty() ? Root + "work" : current);
    }
    testing_files::TempFolder Temp{"kopiro"};
    std::string Root, Tool, Work, System32;
};

// A platform whose copy writes part of the file and then fails (a full disk).
class FailingCopy : public TPosixPlatform {
  public:
    using TPosixPlatform::TPosixPlatform;
    bool CopyFailIfExists(const std::string &, const std::string &to) override {
        std::ofstream(to, std::ios::binary) << "half";
        return false;
    }
};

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
        EXPECT_FALSE(Exists(target + ".kopiro-part"));
    }
}

TEST_F(Kopiro, AMissingSourceOrNoParameterShowsTheSourceMessageAndTheClickCopiesNothing) {
    for (const std::string dll : {"x.dll", ""}) {
        TPosixPlatform p = Platform(dll);
        TKopiro k(p);
        k.FormCreate();
        EXPECT_EQ(k.DllName, dll);
        EXPECT_EQ(k.Show(), TStage::SourceMissing);
        EXPECT_EQ(k.Install(TChoice::ProgramFolder), ecSourceMissing);
        EXPECT_FALSE(Exists(Work + "x.dll"));
    }
}

TEST_F(Kopiro, WhenTheCurrentFolderIsTheToolsFolderTheDllCountsAsPresent) {
    Write(Tool + "x.dll", "tool");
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
    EXPECT_FALSE(k.AlreadyInstalled);
    EXPECT_EQ(k.Show(), TStage::Asking);
    EXPECT_EQ(k.Install(TChoice::ProgramFolder), ecCopyFailed);
    struct stat st;
    ASSERT_EQ(stat((Work + "x.dll").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(Exists(Work + "x.dll.kopiro-part"));
}

TEST_F(Kopiro, ATargetThatAppearsBeforeTheCopyStaysUntouched) {
    Write(Tool + "x.dll", "tool");
    TPosixPlatform p = Platform();
    TKopiro k(p);
    k.FormCreate();
    EXPECT_EQ(k.Show(), TStage::Asking);
    Write(System32 + "x.dll", "someone else's");
    EXPECT_EQ(k.Install(TChoice::System32), ecCopyFailed);
    EXPECT_EQ(Read(System32 + "x.dll"), "someone else's");
}

TEST_F(Kopiro, ACopyThatFailsPartWayLeavesNoFile) {
    Write(Tool + "x.dll", "tool");
    FailingCopy p(Tool + "Kopiro.exe", "x.dll", Root + "windows", Root + "work");
    TKopiro k(p);
    k.FormCreate();
    EXPECT_EQ(k.Show(), TStage::Asking);
    EXPECT_EQ(k.Install(TChoice::ProgramFolder), ecCopyFailed);
    EXPECT_FALSE(Exists(Work + "x.dll"));
    EXPECT_FALSE(Exists(Work + "x.dll.kopiro-part"));
}
