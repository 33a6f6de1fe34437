// The decisions of the DLL installer, apart from its window: where it looks for the DLL,
// what the window shows after the first timer tick, and the copy that a click starts.
// The platform's calls are behind TPlatform, so the logic runs and is tested anywhere.
#pragma once

#include <string>

namespace installer {

class TPlatform {
  public:
    virtual ~TPlatform() = default;
    virtual char Separator() const = 0;           // '\' on Windows
    virtual std::string CurrentDirectory() = 0;   // without a trailing separator
    virtual std::string ExecutablePath() = 0;     // the program's own file
    virtual std::string Parameter1() = 0;         // "" when there is none
    virtual std::string WindowsDirectory() = 0;   // read with a 260-character buffer
    virtual bool FileExists(const std::string &path) = 0; // a file, not a folder
    virtual bool CopyFailIfExists(const std::string &from, const std::string &to) = 0;
    virtual bool MoveNoReplace(const std::string &from, const std::string &to) = 0;
    virtual void Remove(const std::string &path) = 0;
};

enum class TStage {
    Searching,     // the first 500 ms
    Ended,         // the DLL is present: the program ends without asking
    SourceMissing, // "Quell-DLL kann nicht gefunden werden."
    Asking,        // the question with its two choices
    Installing,    // "Wird installiert..."
};

enum class TChoice { ProgramFolder, System32 };

// The program's exit code, so that scripts can tell what happened.
enum TExitCode : int {
    ecInstalled = 0,      // copied now
    ecAlreadyPresent = 0, // nothing to do
    ecCopyFailed = 1,
    ecSourceMissing = 2,
};

// Copies `from` to `to` without ever leaving a part-written file at `to`: the copy goes
// to a temporary name beside the target and is moved into place only when complete, and
// only if nothing has appeared at `to` meanwhile. A target that exists stays untouched.
bool SafeCopy(TPlatform &platform, const std::string &from, const std::string &to);

class TKopiro {
  public:
    explicit TKopiro(TPlatform &platform) : Platform(platform) {}

    void FormCreate();
    TStage Show();                 // the first timer tick
    TExitCode Install(TChoice c);  // the click; the program ends after it

    std::string System32Folder(); // Windows directory + "\system32\" (read anew)

    std::string CurrentFolder, DllName, ToolFolder;
    bool AlreadyInstalled = false;
    TStage Stage = TStage::Searching;

  private:
    TPlatform &Platform;
};

// The window's texts (Windows-1252).
namespace texts {
constexpr const char *Caption = "DLL installieren";
constexpr const char *Searching = "Searching";
constexpr const char *Question1 = "wurde nicht gefunden. Bitte entscheiden Sie, wie die DLL";
constexpr const char *Question2 = "installiert werden soll.";
constexpr const char *ToProgramFolder = "In Programmordner kopieren";
constexpr const char *ToSystem32 = "In system32 kopieren";
constexpr const char *Install = "Installieren";
constexpr const char *SourceMissing = "Quell-DLL kann nicht gefunden werden.";
constexpr const char *Close = "Schlie\xDF" "en";
constexpr const char *TheFile = "Die Datei ";
constexpr const char *Installing = "Wird installiert...";
} // namespace texts

} // namespace installer
