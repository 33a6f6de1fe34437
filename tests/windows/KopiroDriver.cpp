// Drives Kopiro.exe as a user would and checks its window through the window API.
//   KopiroDriver TOOL_FOLDER WORK_FOLDER DLL_NAME
// Run 1: the DLL is missing: checks the question's window, picks "In system32 kopieren",
// clicks "Installieren" and finds the DLL in system32. Run 2: the DLL is present: the
// program ends by itself within about a second without asking. Prints one line per check
// and exits 0 when all pass.
#include <windows.h>

#include <cstdio>
#include <string>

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
    for (DWORD waited = 0; waited < ms && found.Window == nullptr; waited += 20) {
        EnumWindows(FindForm, reinterpret_cast<LPARAM>(&found));
        if (found.Window == nullptr) Sleep(20);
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

PROCESS_INFORMATION Start(const std::string &tool, const std::string &work, const std::string &dll) {
    std::string command = "\"" + tool + "Kopiro.exe\" " + dll;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, work.c_str(), &si, &pi))
        Check(false, "Kopiro.exe starts");
    return pi;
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
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string target = std::string(windows) + "\\system32\\" + dll;
    DeleteFileA(target.c_str());

    // ---- run 1: the question ----
    PROCESS_INFORMATION pi = Start(tool, work, dll);
    HWND form = WaitForForm(pi.dwProcessId, 5000);
    Check(form != nullptr, "the window TForm1 appears");
    if (form == nullptr) return 1;
    Check(Text(form) == "DLL installieren", "the caption is \"DLL installieren\"");
    RECT client;
    GetClientRect(form, &client);
    Check(client.right == 305 && client.bottom == 129, "the client area is 305 x 129");
    const LONG style = GetWindowLongA(form, GWL_STYLE), exStyle = GetWindowLongA(form, GWL_EXSTYLE);
    Check(!(style & WS_SYSMENU) && !(style & WS_THICKFRAME) && !(style & WS_MINIMIZEBOX) && !(style & WS_MAXIMIZEBOX),
          "no system menu, no boxes, a fixed border");
    Check((exStyle & WS_EX_TOPMOST) != 0, "always on top");
    HWND label2 = GetDlgItem(form, 102);
    Check(Text(label2) == dll, "Label2 shows the DLL name while searching");
    // After the first tick (500 ms) the question shows.
    for (int i = 0; i < 100 && !IsWindowVisible(GetDlgItem(form, 103)); ++i) Sleep(20);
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
    SendMessageA(GetDlgItem(form, 202), BM_CLICK, 0, 0);
    Check(SendMessageA(GetDlgItem(form, 202), BM_GETCHECK, 0, 0) == BST_CHECKED, "the second choice can be picked");
    PostMessageA(form, WM_COMMAND, MAKEWPARAM(301, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(form, 301)));
    const bool ended = WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0;
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    Check(ended && code == 0, "the program ends after the click, exit code 0 (" + std::to_string(code) + ")");
    Check(GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES, "the DLL is in " + target);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    // ---- run 2: the DLL is present ----
    const DWORD started = GetTickCount();
    pi = Start(tool, work, dll);
    bool asked = false;
    DWORD seen = 0; // when the window first showed
    while (WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT && GetTickCount() - started < 10000) {
        HWND f = WaitForForm(pi.dwProcessId, 0);
        if (f != nullptr && seen == 0) seen = GetTickCount();
        if (f != nullptr && IsWindowVisible(GetDlgItem(f, 103))) asked = true;
    }
    const DWORD ended2 = GetTickCount(), shown = seen == 0 ? 0 : ended2 - seen;
    GetExitCodeProcess(pi.hProcess, &code);
    // The timer's first tick comes 500 ms after the window; process start-up under Wine is not counted.
    Check(ended2 - started < 10000 && shown < 1500,
          "with the DLL present it ends by itself, " + std::to_string(shown) + " ms after its window showed");
    Check(!asked, "without showing the question");
    Check(code == 0, "exit code 0 when the DLL was already there");
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    DeleteFileA(target.c_str());
    std::printf("%d failed\n", Failures);
    return Failures == 0 ? 0 : 1;
}
