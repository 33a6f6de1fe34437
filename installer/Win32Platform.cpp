#include "Win32Platform.h"

#include <windows.h>

#include <cstdlib>

namespace installer {

std::string TWin32Platform::CurrentDirectory() {
    char buffer[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

std::string TWin32Platform::ExecutablePath() {
    char buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

std::string TWin32Platform::Parameter1() { return __argc > 1 ? __argv[1] : ""; }

std::string TWin32Platform::WindowsDirectory() {
    char buffer[260];
    const UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

bool TWin32Platform::FileExists(const std::string &path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool TWin32Platform::CopyFailIfExists(const std::string &from, const std::string &to) {
    return CopyFileA(from.c_str(), to.c_str(), TRUE) != 0;
}

bool TWin32Platform::MoveNoReplace(const std::string &from, const std::string &to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0; // fails when `to` exists
}

void TWin32Platform::Remove(const std::string &path) { DeleteFileA(path.c_str()); }

} // namespace installer
