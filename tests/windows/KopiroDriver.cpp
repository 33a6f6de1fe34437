// Drives Kopiro.exe as a user would and checks its window through the window API.
//   KopiroDriver TOOL_FOLDER WORK_FOLDER DLL_NAME
// The source missing (no parameter, an unknown name): the message, fully painted, and
// exit code 2. Names that would leave the target folders ("..\NAME", "../NAME"): refused
// like a missing source, nothing copied with either choice. The DLL missing: checks the
// question's window (its style bits, its first screen against a repainted one), picks
// "In system32 kopieren" while files of other owners carry the temporary names, clicks
// "Installieren" and finds the DLL in system32, the other files untouched and no
// temporary file left. The DLL present: the program ends by itself within about a second
// without asking. Prints one line per check and exits 0 when all pass.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int Failures = 0;

void Check(bool ok, const std::string &what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++Failures;
}

struct Found {
    DWORD Pid;
    HWND Window;
};

BOOL CALLBACK FindForm(HWND hwnd, LPARAM lParam) {
    auto *found = reinterpret_cast<Found *>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[64] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    // The form counts once it is shown: FormCreate has run by then.
    if (pid == found->Pid && std::string(cls) == "TForm1" && IsWindowVisible(hwnd)) {
        found->Window = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForForm(DWORD pid, DWORD ms) {
    Found found{pid, nullptr};
    for (DWORD waited = 0;; waited += 20) { // looks at least once, also when ms is 0
        EnumWindows(FindForm, reinterpret_cast<LPARAM>(&found));
        if (found.Window != nullptr || waited >= ms) break;
        Sleep(20);
    }
    return found.Window;
}

std::string Text(HWND hwnd) {
    char text[256] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

RECT ClientPlace(HWND form, HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

void CheckControl(HWND form, int id, const char *name, const char *text, bool visible, bool enabled, int x, int y,
                  int w, int h) {
    HWND c = GetDlgItem(form, id);
    Check(c != nullptr, std::string(name) + " exists");
    if (c == nullptr) return;
    Check(Text(c) == text, std::string(name) + " reads \"" + text + "\" (reads \"" + Text(c) + "\")");
    Check((IsWindowVisible(c) != FALSE) == visible, std::string(name) + (visible ? " is visible" : " is hidden"));
    Check((IsWindowEnabled(c) != FALSE) == enabled, std::string(name) + (enabled ? " is enabled" : " is disabled"));
    const RECT r = ClientPlace(form, c);
    char place[128];
    std::snprintf(place, sizeof place, " at %d,%d size %ldx%ld (expected %d,%d %dx%d)", static_cast<int>(r.left),
                  static_cast<int>(r.top), r.right - r.left, r.bottom - r.top, x, y, w, h);
    Check(r.left == x && r.top == y && (w < 0 || r.right - r.left == w) && r.bottom - r.top == h,
          std::string(name) + place);
}

// The width a label takes for its text in Tahoma 8 point (height -11): fonts are the
// other process's, so they are compared by the size they give the text.
LONG TextWidth(const std::string &text, int weight) {
    HFONT font = CreateFontA(-11, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return size.cx;
}

LONG Width(HWND form, int id) {
    const RECT r = ClientPlace(form, GetDlgItem(form, id));
    return r.right - r.left;
}

PROCESS_INFORMATION Start(const std::string &tool, const std::string &work, const std::string &args,
                          DWORD flags = 0) {
    std::string command = "\"" + tool + "Kopiro.exe\"" + (args.empty() ? "" : " " + args);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, flags, nullptr, work.c_str(), &si, &pi))
        Check(false, "Kopiro.exe starts");
    return pi;
}

DWORD WaitForExit(PROCESS_INFORMATION &pi, DWORD ms) {
    DWORD code = 99;
    if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 98);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code;
}

// The form's client area as the screen shows it (the form is always on top).
std::vector<DWORD> Screen(HWND form) {
    RECT r;
    GetClientRect(form, &r);
    MapWindowPoints(form, HWND_DESKTOP, reinterpret_cast<POINT *>(&r), 2);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr), memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels(static_cast<size_t>(w) * h);
    GetDIBits(memory, bitmap, 0, h, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The window once its painting has come to rest: the same pixels in two looks 150 ms apart
// (a program run by an emulator may paint for much longer than one such pause), or the
// last look after 6 s.
std::vector<DWORD> Settled(HWND form) {
    std::vector<DWORD> shot = Screen(form);
    for (int look = 0; look < 40; ++look) {
        Sleep(150);
        std::vector<DWORD> next = Screen(form);
        if (next == shot) break;
        shot = std::move(next);
    }
    return shot;
}

// Compares the window as it first appeared in a state with the same window after a forced
// repaint of it and all its controls: a control left partly unpainted shows as a difference.
// `still` tells whether the window is still in the state (a timer may move it on).
template <class Still> void CheckPaintedWhole(HWND form, const std::string &state, Still still) {
    const std::vector<DWORD> first = Settled(form);
    RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    const std::vector<DWORD> repainted = Settled(form);
    if (!still()) {
        std::printf("note the %s state ended before its screen could be compared\n", state.c_str());
        return;
    }
    size_t differ = 0, ink = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        differ += first[i] != repainted[i];
        ink += (repainted[i] & 0xFFFFFF) != (repainted[0] & 0xFFFFFF);
    }
    Check(ink > 0, "the " + state + " screen shows something");
    Check(differ == 0, "the " + state + " screen is painted whole when it appears (" + std::to_string(differ) +
                           " pixels differ from a repaint)");
}

bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadAll(const std::string &path) {
    std::string text;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return text;
    char buffer[256];
    DWORD n = 0;
    while (ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    CloseHandle(f);
    return text;
}

void WriteAll(const std::string &path, const std::string &text) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(f);
}

std::vector<std::string> Matching(const std::string &folder, const std::string &pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + pattern).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
}

const std::string SourceMissingText = "Quell-DLL kann nicht gefunden werden.";

// Waits for the first tick's source-missing state, checks it is painted whole, picks a
// choice and clicks; returns the exit code.
DWORD ClickThroughSourceMissing(PROCESS_INFORMATION &pi, const std::string &what, bool system32) {
    HWND form = WaitForForm(pi.dwProcessId, 5000);
    Check(form != nullptr, what + ": the window appears");
    if (form == nullptr) return WaitForExit(pi, 0);
    HWND label1 = GetDlgItem(form, 101), button1 = GetDlgItem(form, 301);
    // The tool sets Label1, then Button1: wait for the whole state, not just its first part.
    auto settled = [&] {
        return Text(label1) == SourceMissingText && Text(button1) == "Schlie\xDF" "en" && IsWindowEnabled(button1);
    };
    for (int i = 0; i < 100 && !settled(); ++i) Sleep(20);
    Check(Text(label1) == SourceMissingText, what + ": Label1 reads \"" + SourceMissingText + "\"");
    Check(!IsWindowVisible(GetDlgItem(form, 102)) && !IsWindowVisible(GetDlgItem(form, 201)),
          what + ": Label2 and the choices are hidden");
    Check(Text(button1) == "Schlie\xDF" "en" && IsWindowEnabled(button1), what + ": Button1 reads \"Schliessen\"");
    CheckPaintedWhole(form, what, [] { return true; });
    if (system32) { // the choices are hidden: picked through the buttons' state, as no user could
        SendMessageA(GetDlgItem(form, 201), BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageA(GetDlgItem(form, 202), BM_SETCHECK, BST_CHECKED, 0);
    }
    PostMessageA(form, WM_COMMAND, MAKEWPARAM(301, BN_CLICKED), reinterpret_cast<LPARAM>(button1));
    return WaitForExit(pi, 10000);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::printf("usage: KopiroDriver TOOL_FOLDER WORK_FOLDER DLL_NAME\n");
        return 2;
    }
    std::string tool = argv[1], work = argv[2];
    const std::string dll = argv[3];
    if (tool.back() != '\\') tool += '\\';
    if (work.back() != '\\') work += '\\';
    char buffer[MAX_PATH];
    GetWindowsDirectoryA(buffer, sizeof buffer);
    const std::string windows = std::string(buffer) + "\\", system32 = windows + "system32\\";
    const std::string target = system32 + dll;
    DeleteFileA(target.c_str());
    // A 32-bit program on 64-bit Windows sees SysWOW64 under the name system32; the driver
    // looks through the same redirection as the 32-bit Kopiro it drives.
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    std::printf("note a %d-bit driver%s; system32 is %s\n", static_cast<int>(sizeof(void *) * 8),
                wow64 ? " under WOW64 (system32 redirected to SysWOW64)" : "", system32.c_str());

    // ---- the source missing: no parameter, and a name that is not beside the tool ----
    for (const std::string &args : {std::string(), "absent-" + dll}) {
        const std::string what = args.empty() ? "no parameter" : "source missing";
        PROCESS_INFORMATION pi = Start(tool, work, args);
        const DWORD code = ClickThroughSourceMissing(pi, what, false);
        Check(code == 2, what + ": exit code 2 (" + std::to_string(code) + ")");
    }

    // ---- names that would leave the target folders are refused, whatever the choice ----
    const std::string deep = work + "deep\\", above = tool + "..\\" + dll;
    CreateDirectoryA(deep.c_str(), nullptr);
    CopyFileA((tool + dll).c_str(), above.c_str(), FALSE); // so that the name would find a source
    for (const char *up : {"..\\", "../"}) {
        for (bool toSystem32 : {false, true}) {
            const std::string what = std::string("\"") + up + dll + "\"" + (toSystem32 ? " to system32" : "");
            PROCESS_INFORMATION pi = Start(tool, deep, up + dll);
            const DWORD code = ClickThroughSourceMissing(pi, what, toSystem32);
            Check(code == 2, what + ": refused with exit code 2 (" + std::to_string(code) + ")");
            Check(!Exists(work + dll) && !Exists(deep + dll) && !Exists(windows + dll) && !Exists(target),
                  what + ": nothing is copied anywhere");
        }
    }
    DeleteFileA(above.c_str());
    RemoveDirectoryA(deep.c_str());

    // ---- the question; files of other owners carry the temporary names ----
    PROCESS_INFORMATION pi = Start(tool, work, dll, CREATE_SUSPENDED);
    const std::string squatters[] = {target + ".kopiro-" + std::to_string(pi.dwProcessId) + "-1",
                                     target + ".kopiro-part"};
    for (const std::string &f : squatters) WriteAll(f, "not Kopiro's");
    ResumeThread(pi.hThread);
    HWND form = WaitForForm(pi.dwProcessId, 5000);
    Check(form != nullptr, "the window TForm1 appears");
    if (form == nullptr) return 1;
    HWND label1 = GetDlgItem(form, 101);
    CheckPaintedWhole(form, "searching", [&] { return Text(label1) == "Searching"; });
    Check(Text(form) == "DLL installieren", "the caption is \"DLL installieren\"");
    RECT client;
    GetClientRect(form, &client);
    Check(client.right == 305 && client.bottom == 129, "the client area is 305 x 129");
    const DWORD style = GetWindowLongA(form, GWL_STYLE), exStyle = GetWindowLongA(form, GWL_EXSTYLE);
    char styles[64];
    std::snprintf(styles, sizeof styles, " (style %08lx, extended %08lx)", style, exStyle);
    Check((style & WS_CAPTION) == WS_CAPTION && !(style & WS_THICKFRAME) && !(exStyle & WS_EX_DLGMODALFRAME),
          std::string("a fixed single border: caption and thin border, no sizing, no dialog frame") + styles);
    Check(!(style & WS_SYSMENU) && !(style & WS_MINIMIZEBOX) && !(style & WS_MAXIMIZEBOX),
          "no system menu, no boxes");
    Check((exStyle & WS_EX_TOPMOST) != 0, "always on top");
    HWND label2 = GetDlgItem(form, 102);
    Check(Text(label2) == dll, "Label2 shows the DLL name while searching");
    // After the first tick (500 ms) the question shows; enabling Button1 is the tool's last step.
    for (int i = 0; i < 100 && !(IsWindowVisible(GetDlgItem(form, 103)) && IsWindowEnabled(GetDlgItem(form, 301))); ++i)
        Sleep(20);
    CheckControl(form, 101, "Label1", "Die Datei ", true, true, 16, 16, -1, 13);
    CheckControl(form, 102, "Label2", dll.c_str(), true, true, 66, 16, -1, 13);
    CheckControl(form, 103, "Label3", "wurde nicht gefunden. Bitte entscheiden Sie, wie die DLL", true, true, 16, 32, -1, 13);
    CheckControl(form, 104, "Label4", "installiert werden soll.", true, true, 16, 48, -1, 13);
    CheckControl(form, 201, "RadioButton1", "In Programmordner kopieren", true, true, 16, 72, 161, 17);
    CheckControl(form, 202, "RadioButton2", "In system32 kopieren", true, true, 16, 96, 129, 17);
    CheckControl(form, 301, "Button1", "Installieren", true, true, 184, 88, 107, 25);
    Check(SendMessageA(GetDlgItem(form, 201), BM_GETCHECK, 0, 0) == BST_CHECKED, "the first choice is selected");
    const std::string question = "wurde nicht gefunden. Bitte entscheiden Sie, wie die DLL";
    Check(Width(form, 103) == TextWidth(question, FW_NORMAL), "Label3 is sized to its text in Tahoma 8 point");
    Check(Width(form, 102) == TextWidth(dll, FW_BOLD) && TextWidth(dll, FW_BOLD) != TextWidth(dll, FW_NORMAL),
          "Label2 is sized to its text in bold Tahoma 8 point");
    CheckPaintedWhole(form, "question", [] { return true; });
    SendMessageA(GetDlgItem(form, 202), BM_CLICK, 0, 0);
    Check(SendMessageA(GetDlgItem(form, 202), BM_GETCHECK, 0, 0) == BST_CHECKED, "the second choice can be picked");
    PostMessageA(form, WM_COMMAND, MAKEWPARAM(301, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(form, 301)));
    DWORD code = WaitForExit(pi, 10000);
    Check(code == 0, "the program ends after the click, exit code 0 (" + std::to_string(code) + ")");
    Check(ReadAll(target) == ReadAll(tool + dll), "the DLL is in " + target);
    if (wow64) { // where it really is: SysWOW64, not the 64-bit programs' system32
        Check(ReadAll(windows + "SysWOW64\\" + dll) == ReadAll(tool + dll), "under WOW64 it is in SysWOW64");
        PVOID redirection = nullptr;
        Wow64DisableWow64FsRedirection(&redirection);
        const bool inNative = Exists(target);
        Wow64RevertWow64FsRedirection(redirection);
        Check(!inNative, "and not in the 64-bit system32");
    }
    for (const std::string &f : squatters) Check(ReadAll(f) == "not Kopiro's", f + " is untouched");
    Check(Matching(system32, dll + ".kopiro*").size() == 2, "no temporary file is left in " + system32);
    for (const std::string &f : squatters) DeleteFileA(f.c_str());

    // ---- the DLL is present ----
    const DWORD started = GetTickCount();
    pi = Start(tool, work, dll);
    bool asked = false;
    DWORD seen = 0, closed = 0; // when the window first showed, and when it went
    while (WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT && GetTickCount() - started < 10000) {
        HWND f = WaitForForm(pi.dwProcessId, 0);
        if (f != nullptr && seen == 0) seen = GetTickCount();
        if (f == nullptr && seen != 0 && closed == 0) closed = GetTickCount();
        if (f != nullptr && IsWindowVisible(GetDlgItem(f, 103))) asked = true;
    }
    const DWORD ended2 = GetTickCount();
    if (closed == 0) closed = ended2;
    const DWORD shown = seen == 0 ? 0 : closed - seen;
    code = WaitForExit(pi, 0);
    // The timer's first tick comes 500 ms after the window; process start-up and tear-down
    // under Wine are not counted.
    Check(seen != 0 && ended2 - started < 10000 && shown < 1500,
          "with the DLL present it ends by itself: its window went " + std::to_string(shown) +
              " ms after it showed, the process " + std::to_string(ended2 - seen) + " ms after");
    Check(!asked, "without showing the question");
    Check(code == 0, "exit code 0 when the DLL was already there");
    DeleteFileA(target.c_str());
    std::printf("%d failed\n", Failures);
    return Failures == 0 ? 0 : 1;
}
