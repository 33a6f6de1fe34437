/*
 * Works out where the DLL is looked for, which stage the window is in, and how the copy is made.
 * FormCreate fills in the folders and the name, Show turns them into a stage, and Install copies
 * and picks the exit code. They share Stage and run in that order: Show decides only while Stage
 * is Searching, and Install needs its verdict on the source. All paths made from DllName are tried
 * only after IsBareName accepts it.
 */
#include "KopiroCore.h"

namespace installer {

namespace {
constexpr int TemporaryNameTries = 100;
}

bool SafeCopy(TPlatform &platform, const std::string &from, const std::string &to) {
    // Only an early exit that saves a useless copy; a target that appears later is caught by
    // MoveNoReplace.
    if (platform.FileExists(to)) return false; // the copy fails when the target exists
    // For target a.dll and process id 42 the names run from a.dll.kopiro-42-1 to
    // a.dll.kopiro-42-100. Extending the full target path keeps the temporary file in the target's
    // folder, so the last step is a move within one folder.
    const std::string stem = to + ".kopiro-" + std::to_string(platform.ProcessId()) + "-";
    for (int n = 1; n <= TemporaryNameTries; ++n) {
        const std::string part = stem + std::to_string(n);
        switch (platform.CopyToNew(from, part)) {
        case TCopyResult::NameTaken: continue; // someone else's file: leave it, take the next name
        case TCopyResult::Failed: return false;
        case TCopyResult::Copied:
            if (platform.MoveNoReplace(part, to)) return true;
            platform.Remove(part); // ours: the target appeared meanwhile
            return false;
        }
    }
    return false;
}

bool IsBareName(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos;
}

std::string TKopiro::System32Folder() {
    const char s = Platform.Separator();
    return Platform.WindowsDirectory() + s + "system32" + s;
}

void TKopiro::FormCreate() {
    const char s = Platform.Separator();
    CurrentFolder = Platform.CurrentDirectory() + s; // always appended, even after a drive root
    DllName = Platform.Parameter1();
    const std::string exe = Platform.ExecutablePath();
    // The cut keeps the separator, so a name can be appended directly: C:\Tools\k.exe gives
    // C:\Tools\, and C:k.exe gives C: because the colon counts too.
    const size_t last = exe.find_last_of(std::string(1, s) + ":");
    ToolFolder = last == std::string::npos ? std::string() : exe.substr(0, last + 1);
    AlreadyInstalled = false;
    if (IsBareName(DllName)) { // a refused name is looked for nowhere
        if (Platform.FileExists(CurrentFolder + DllName)) AlreadyInstalled = true;
        if (Platform.FileExists(System32Folder() + DllName)) AlreadyInstalled = true;
    }
    Stage = TStage::Searching;
}

TStage TKopiro::Show() {
    if (Stage != TStage::Searching) return Stage; // the timer runs once
    if (AlreadyInstalled) Stage = TStage::Ended;
    else if (!IsBareName(DllName) || !Platform.FileExists(ToolFolder + DllName)) Stage = TStage::SourceMissing;
    else Stage = TStage::Asking;
    return Stage;
}

TExitCode TKopiro::Install(TChoice c) {
    // Read before Stage is overwritten on the next line; the exit code below depends on it.
    const bool sourceMissing = Stage == TStage::SourceMissing;
    Stage = TStage::Installing;
    bool copied = false;
    if (IsBareName(DllName)) {
        const std::string source = ToolFolder + DllName;
        const std::string target = (c == TChoice::ProgramFolder ? CurrentFolder : System32Folder()) + DllName;
        copied = SafeCopy(Platform, source, target);
    }
    Stage = TStage::Ended;
    if (copied) return ecInstalled;
    return sourceMissing || !IsBareName(DllName) ? ecSourceMissing : ecCopyFailed;
}

} // namespace installer
