/*
 * Carries out the installer's file operations and folder queries with the ANSI Win32 calls. The
 * folder queries give an empty string when the call fails or the path doesn't fit the buffer. A
 * copy is written to a newly created file and removed again if any step fails, so that the later
 * move only handles complete files.
 */
#include "Win32Platform.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace installer {

std::string TWin32Platform::CurrentDirectory() {
    char buffer[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    // When the buffer is too small the call returns the size it needs, which is not below sizeof
    // buffer, so the unfilled buffer is never used.
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

std::string TWin32Platform::ExecutablePath() {
    char buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // A path that is too long is cut and n equals the buffer size, so the strict comparison
    // rejects it.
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

TCopyResult TWin32Platform::CopyToNew(const std::string &from, const std::string &to) {
    // Sharing only for reading keeps others from opening the source for writing while it is
    // copied.
    HANDLE in = CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) return TCopyResult::Failed;
    // CREATE_NEW never opens a file that exists; DELETE lets a failed copy remove this very file.
    HANDLE out = CreateFileA(to.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        // Fetched before CloseHandle, which could change the last error.
        const DWORD error = GetLastError();
        CloseHandle(in);
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? TCopyResult::NameTaken
                                                                            : TCopyResult::Failed;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        DWORD read = 0, written = 0;
        if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            ok = false;
            break;
        }
        if (read == 0) break;
        if (!WriteFile(out, buffer.data(), read, &written, nullptr) || written != read) {
            ok = false;
            break;
        }
    }
    FILETIME created, accessed, written; // the copy keeps the source's times, as a file copy does
    // Set after the last write, which would otherwise update the write time again. Failing to set
    // the times doesn't fail the copy.
    if (ok && GetFileTime(in, &created, &accessed, &written)) SetFileTime(out, &created, &accessed, &written);
    if (!ok) {
        // Marks the file for deletion through its handle; it disappears when out is closed below,
        // so this must come before CloseHandle.
        FILE_DISPOSITION_INFO dispose{TRUE};
        SetFileInformationByHandle(out, FileDispositionInfo, &dispose, sizeof dispose);
    }
    CloseHandle(in);
    // CloseHandle stands first so that it runs in both cases; deleting by name is left to copies
    // that were good until then.
    if (!CloseHandle(out) && ok) { // the data may not have reached the file: it goes
        DeleteFileA(to.c_str());
        ok = false;
    }
    return ok ? TCopyResult::Copied : TCopyResult::Failed;
}

// Without the replace flag an existing target stays, and without the copy-allowed flag a move to
// another volume fails instead of becoming a copy.
bool TWin32Platform::MoveNoReplace(const std::string &from, const std::string &to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0; // fails when `to` exists
}

void TWin32Platform::Remove(const std::string &path) { DeleteFileA(path.c_str()); }

unsigned long TWin32Platform::ProcessId() { return GetCurrentProcessId(); }

} // namespace installer
