#include "KopiroCore.h"

namespace installer {

bool SafeCopy(TPlatform &platform, const std::string &from, const std::string &to) {
    if (platform.FileExists(to)) return false; // the copy fails when the target exists
    const std::string part = to + ".kopiro-part";
    platform.Remove(part); // left over from an earlier copy that was cut short
    if (!platform.CopyFailIfExists(from, part)) {
        platform.Remove(part);
        return false;
    }
    if (!platform.MoveNoReplace(part, to)) {
        platform.Remove(part);
        return false;
    }
    return true;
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
    const size_t last = exe.find_last_of(std::string(1, s) + ":");
    ToolFolder = last == std::string::npos ? std::string() : exe.substr(0, last + 1);
    AlreadyInstalled = false;
    if (Platform.FileExists(CurrentFolder + DllName)) AlreadyInstalled = true;
    if (Platform.FileExists(System32Folder() + DllName)) AlreadyInstalled = true;
    Stage = TStage::Searching;
}

TStage TKopiro::Show() {
    if (Stage != TStage::Searching) return Stage; // the timer runs once
    if (AlreadyInstalled) Stage = TStage::Ended;
    else if (!Platform.FileExists(ToolFolder + DllName)) Stage = TStage::SourceMissing;
    else Stage = TStage::Asking;
    return Stage;
}

TExitCode TKopiro::Install(TChoice c) {
    const bool sourceMissing = Stage == TStage::SourceMissing;
    Stage = TStage::Installing;
    const std::string source = ToolFolder + DllName;
    const std::string target = (c == TChoice::ProgramFolder ? CurrentFolder : System32Folder()) + DllName;
    const bool copied = SafeCopy(Platform, source, target);
    Stage = TStage::Ended;
    if (copied) return ecInstalled;
    return sourceMissing ? ecSourceMissing : ecCopyFailed;
}

} // namespace installer
