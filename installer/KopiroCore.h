// The decisions of the DLL installer, apart from its window: where it looks for the DLL,
// what the window shows after the first timer tick, and the copy that a click starts.
// The platform's calls are behind TPlatform, so the logic runs and is tested anywhere.
#pragma once

#include <string>

namespace installer {

// What a copy to a new file came to.
enum class TCopyResult {
    Copied,    // the new file holds the whole copy
    NameTaken, // a file or folder of that name exists; nothing was touched
    Failed,    // the source could not be read or the copy not written; nothing is left behind
};

class TPlatform {
  public:
    virtual ~TPlatform() = default;
    virtual char Separator() const = 0;           // '\' on Windows
    virtual std::string CurrentDirectory() = 0;   // without a trailing separator
    virtual std::string ExecutablePath() = 0;     // the program's own file
    virtual std::string Parameter1() = 0;         // "" when there is none
    virtual std::string WindowsDirectory() = 0;   // read with a 260-character buffer
    virtual bool FileExists(const std::string &path) = 0; // a file, not a folder
    // Creates `to` exclusively (never opening a file that exists) and copies `from` into it;
    // a copy that fails part-way removes the file it created, and only that one.
    virtual TCopyResult CopyToNew(const std::string &from, const std::string &to) = 0;
    virtual bool MoveNoReplace(const std::string &from, const std::string &to) = 0;
    virtual void Remove(const std::string &path) = 0;
    virtual unsigned long ProcessId() = 0;        // makes the temporary names unique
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
    ecSourceMissing = 2,  // no DLL beside the tool, or a name that is no bare file name
};

// Copies `from` to `to` without ever leaving a part-written file at `to`: the copy goes
// to a new temporary file beside the target, named `to` + ".kopiro-PID-N" (the process id
// and the first N from 1 whose name is free), and is moved into place only when complete,
// and only if nothing has appeared at `to` meanwhile. A target that exists, and any file
// that happens to carry a temporary name, stay untouched; no temporary file is left.
bool SafeCopy(TPlatform &platform, const std::string &from, const std::string &to);

// A DLL name the tool accepts: a plain file name, which cannot lead out of the folder it
// is appended to. Empty names, names with a "\" or "/" separator or a drive colon, and
// "." or ".." are refused.
bool IsBareName(const std::string &name);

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
