// Kopiro's window, TForm1 "Form1": three labels with the question, two choices and the
// button, on a 305 x 129 client area, always on top. Built on the Win32 API; the logic
// lives in KopiroCore. Control ids (for tools that read the window back): Label1..Label4
// are 101..104, RadioButton1 and RadioButton2 201 and 202, Button1 301.
#include <windows.h>

#include "KopiroCore.h"
#include "Win32Platform.h"

using namespace installer;

namespace {

enum : int { idLabel1 = 101, idLabel2, idLabel3, idLabel4, idRadioButton1 = 201, idRadioButton2, idButton1 = 301 };
constexpr UINT_PTR Timer1 = 1;
constexpr int ClientWidth = 305, ClientHeight = 129;

struct TForm1 {
    TWin32Platform Platform;
    TKopiro Logic{Platform};
    HWND Form1 = nullptr, Label1 = nullptr, Label2 = nullptr, Label3 = nullptr, Label4 = nullptr;
    HWND RadioButton1 = nullptr, RadioButton2 = nullptr, Button1 = nullptr;
    HFONT Font = nullptr, BoldFont = nullptr;
    int ExitCode = ecAlreadyPresent;
};

TForm1 Form;

// Labels size themselves to their text; their height is 13. The label takes its new size
// before its new text, and is then repainted whole: a label that grows after drawing its
// text would otherwise show the text cut at its old width until something repaints it.
void SetLabel(HWND label, const char *text) {
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0)));
    SIZE size{0, 13};
    GetTextExtentPoint32A(dc, text, lstrlenA(text), &size);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    SetWindowPos(label, nullptr, 0, 0, size.cx, 13, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextA(label, text);
    InvalidateRect(label, nullptr, TRUE);
}

HWND Control(const char *cls, const char *text, DWORD style, int x, int y, int w, int h, int id, HFONT font) {
    HWND hwnd = CreateWindowExA(0, cls, text, WS_CHILD | style, x, y, w, h, Form.Form1,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return hwnd;
}

HWND Label(const char *text, bool visible, int x, int y, int id, HFONT font) {
    HWND label = Control("STATIC", "", (visible ? WS_VISIBLE : 0) | SS_LEFT | SS_NOPREFIX, x, y, 0, 13, id, font);
    SetLabel(label, text);
    return label;
}

void FormCreate() {
    Form.Font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
    Form.BoldFont = CreateFontA(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
    Form.Label1 = Label(texts::Searching, true, 16, 16, idLabel1, Form.Font);
    Form.Label2 = Label("", true, 66, 16, idLabel2, Form.BoldFont);
    Form.Label3 = Label(texts::Question1, false, 16, 32, idLabel3, Form.Font);
    Form.Label4 = Label(texts::Question2, false, 16, 48, idLabel4, Form.Font);
    Form.RadioButton1 = Control("BUTTON", texts::ToProgramFolder, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 16, 72, 161,
                                17, idRadioButton1, Form.Font);
    Form.RadioButton2 = Control("BUTTON", texts::ToSystem32, BS_AUTORADIOBUTTON | WS_TABSTOP, 16, 96, 129, 17,
                                idRadioButton2, Form.Font);
    SendMessageA(Form.RadioButton1, BM_SETCHECK, BST_CHECKED, 0);
    Form.Button1 = Control("BUTTON", texts::Install, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 184, 88,
                           107, 25, idButton1, Form.Font);
    SetTimer(Form.Form1, Timer1, 500, nullptr);

    Form.Logic.FormCreate();
    SetLabel(Form.Label2, Form.Logic.DllName.c_str());
}

void Show() {
    KillTimer(Form.Form1, Timer1); // runs once
    switch (Form.Logic.Show()) {
    case TStage::Ended:
        Form.ExitCode = ecAlreadyPresent;
        DestroyWindow(Form.Form1);
        break;
    case TStage::SourceMissing:
        ShowWindow(Form.Label2, SW_HIDE);
        SetLabel(Form.Label1, texts::SourceMissing);
        EnableWindow(Form.Button1, TRUE);
        SetWindowTextA(Form.Button1, texts::Close);
        break;
    default:
        SetLabel(Form.Label1, texts::TheFile);
        for (HWND w : {Form.Label3, Form.Label4, Form.RadioButton1, Form.RadioButton2}) ShowWindow(w, SW_SHOW);
        EnableWindow(Form.Button1, TRUE);
        break;
    }
}

void Install() {
    EnableWindow(Form.Button1, FALSE);
    SetWindowTextA(Form.Button1, texts::Installing);
    UpdateWindow(Form.Form1);
    const bool first = SendMessageA(Form.RadioButton1, BM_GETCHECK, 0, 0) == BST_CHECKED;
    Form.ExitCode = Form.Logic.Install(first ? TChoice::ProgramFolder : TChoice::System32);
    DestroyWindow(Form.Form1); // closing the form ends the program, whatever the copy did
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == Timer1) Show();
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == idButton1 && HIWORD(wParam) == BN_CLICKED) Install();
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DESTROY:
        KillTimer(hwnd, Timer1);
        PostQuitMessage(Form.ExitCode);
        return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    WNDCLASSA cls{};
    cls.lpfnWndProc = WindowProc;
    cls.hInstance = instance;
    cls.hCursor = LoadCursor(nullptr, IDC_ARROW);
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = "TForm1";
    RegisterClassA(&cls);

    // Fixed single border: a caption and a thin border, not sizable and without the dialog
    // frame; no system menu or boxes; always on top.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_BORDER | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_TOPMOST | WS_EX_CONTROLPARENT;
    RECT frame{0, 0, ClientWidth, ClientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    Form.Form1 = CreateWindowExA(exStyle, "TForm1", texts::Caption, style, x, y, width, height, nullptr, nullptr,
                                 instance, nullptr);
    if (Form.Form1 == nullptr) return ecCopyFailed;
    SetWindowTextA(Form.Form1, texts::Caption);
    FormCreate();
    ShowWindow(Form.Form1, showCommand == SW_HIDE ? SW_SHOWNORMAL : showCommand);
    UpdateWindow(Form.Form1);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (IsDialogMessageA(Form.Form1, &msg)) continue; // Tab moves between the choices and the button
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    DeleteObject(Form.Font);
    DeleteObject(Form.BoldFont);
    return static_cast<int>(msg.wParam);
}
