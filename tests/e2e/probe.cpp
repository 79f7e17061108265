// The end-to-end suite's eyes inside Wine: a console program run beside Tavolin that reads
// what another process's windows show (captions, texts, places, scroll bars) and answers in
// JSON on stdout. It never drives the program; keys and clicks come from X (xdotool).
//
//   e2e_probe dump                 every visible top-level window, with the children of
//                                  dialogs and of Tavolin's main window
//   e2e_probe hitpoint HWND CODE   a screen point of the window where WM_NCHITTEST answers
//                                  CODE (20 is the close button), or null
//   e2e_probe regget KEY NAME      a REG_SZ value under HKEY_LOCAL_MACHINE, or null
//   e2e_probe regset KEY NAME TEXT writes a REG_SZ value under HKEY_LOCAL_MACHINE
//   e2e_probe regdel KEY NAME      deletes the value (absent is fine)
//   e2e_probe iconcount PATH       what the system counts of the file's icons
//   e2e_probe errtext CODE         the system's text for an error code
//   e2e_probe cmdline              this process's own command line, as Wine built it
//   e2e_probe logpixels [N|-]      the user's dpi setting (HKCU Control Panel\Desktop
//                                  LogPixels) read, set to N, or removed ("-"); programs
//                                  started afterwards run at that dpi
//   e2e_probe textfit HWND DPI     a control's text measured in the windows' font (9 pt
//                                  "MS UI Gothic", Japanese) at DPI as the control lays it
//                                  out: wrapped at its width (labels), one line with its
//                                  access key (buttons); [width, height]
//   e2e_probe iconpixels PATH SIZE the image of an icon file the system chooses for SIZE,
//                                  drawn over white: SIZE * SIZE pixels "rrggbb", top-down
//   e2e_probe serve                reads such commands from stdin, one a line with the
//                                  arguments separated by tabs, and answers one line each
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/TestHelpers.h"

namespace {

std::string Json(const std::wstring& text) {
    std::string out = "\"";
    for (unsigned char c : tavolin::test::Narrow(text)) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof(buf), "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string Rect(const RECT& r) {
    return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + "]";
}

std::string Handle(HWND hwnd) {
    return std::to_string(reinterpret_cast<uintptr_t>(hwnd));
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

// A child's text through WM_GETTEXT (the owner answers it), bounded so a hung owner cannot
// hang the probe.
std::wstring TextOf(HWND hwnd) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &length))
        return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 1000, &copied))
        return {};
    text.resize(copied);
    return text;
}

std::string ScrollOf(HWND hwnd) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    if (!GetScrollInfo(hwnd, SB_CTL, &info)) return "null";
    return "{\"min\":" + std::to_string(info.nMin) + ",\"max\":" + std::to_string(info.nMax) +
           ",\"page\":" + std::to_string(info.nPage) + ",\"pos\":" + std::to_string(info.nPos) +
           ",\"track\":" + std::to_string(info.nTrackPos) + "}";
}

std::string ChildJson(HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    const std::wstring cls = ClassOf(child);
    std::string out =
        "{\"hwnd\":" + Handle(child) + ",\"id\":" + std::to_string(GetDlgCtrlID(child)) +
        ",\"class\":" + Json(cls) + ",\"text\":" + Json(TextOf(child)) +
        ",\"visible\":" + (IsWindowVisible(child) ? "true" : "false") +
        ",\"enabled\":" + (IsWindowEnabled(child) ? "true" : "false") + ",\"rect\":" + Rect(rect);
    if (_wcsicmp(cls.c_str(), L"ScrollBar") == 0) out += ",\"scroll\":" + ScrollOf(child);
    return out + "}";
}

BOOL CALLBACK CollectChild(HWND child, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(child);
    return TRUE;
}

std::string WindowJson(HWND hwnd) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    OffsetRect(&client, origin.x, origin.y);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t title[512] = {};
    GetWindowTextW(hwnd, title, 512);
    const std::wstring cls = ClassOf(hwnd);
    const auto xid = reinterpret_cast<uintptr_t>(GetPropW(hwnd, L"__wine_x11_whole_window"));
    std::string out = "{\"hwnd\":" + Handle(hwnd) + ",\"xid\":" + std::to_string(xid) +
                      ",\"pid\":" + std::to_string(pid) + ",\"class\":" + Json(cls) +
                      ",\"title\":" + Json(title) +
                      ",\"enabled\":" + (IsWindowEnabled(hwnd) ? "true" : "false") +
                      ",\"owner\":" + Handle(GetWindow(hwnd, GW_OWNER)) +
                      ",\"rect\":" + Rect(rect) + ",\"client\":" + Rect(client) + ",\"children\":[";
    if (cls != L"#32768") {
        std::vector<HWND> children;
        EnumChildWindows(hwnd, CollectChild, reinterpret_cast<LPARAM>(&children));
        for (size_t i = 0; i < children.size(); ++i) {
            if (i) out += ",";
            out += ChildJson(children[i]);
        }
    }
    return out + "]}";
}

BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM lp) {
    if (IsWindowVisible(hwnd)) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
    return TRUE;
}

void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fwrite("\n", 1, 1, stdout);
    std::fflush(stdout);
}

int Dump() {
    std::vector<HWND> windows;
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&windows));
    std::string out = "{\"foreground\":" + Handle(GetForegroundWindow()) + ",\"windows\":[";
    for (size_t i = 0; i < windows.size(); ++i) {
        if (i) out += ",";
        out += WindowJson(windows[i]);
    }
    Print(out + "]}");
    return 0;
}

HWND ParseHandle(const wchar_t* text) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(text, nullptr, 10)));
}

// Scans the window's outer rectangle for a point of the wanted non-client part, as a person's
// eye finds the close button on the caption.
int HitPoint(HWND hwnd, LRESULT wanted) {
    RECT rect{};
    if (!GetWindowRect(hwnd, &rect)) return Print("null"), 1;
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.right - 1; x >= rect.left; --x) {
            DWORD_PTR code = 0;
            if (!SendMessageTimeoutW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG,
                                     1000, &code))
                return Print("null"), 1;
            if (static_cast<LRESULT>(code) == wanted) {
                // Aim at the middle of the run of matching points on this row.
                int left = x;
                while (left > rect.left) {
                    DWORD_PTR c = 0;
                    SendMessageTimeoutW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(left - 1, y),
                                        SMTO_ABORTIFHUNG, 1000, &c);
                    if (static_cast<LRESULT>(c) != wanted) break;
                    --left;
                }
                Print("[" + std::to_string((left + x) / 2) + "," + std::to_string(y + 3) + "]");
                return 0;
            }
        }
    }
    Print("null");
    return 1;
}

int RegGet(const std::wstring& key, const std::wstring& name) {
    wchar_t data[4096] = {};
    DWORD size = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                     &type, data, &size) != ERROR_SUCCESS)
        return Print("null"), 0;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return Print("null"), 0;
    Print(Json(data));
    return 0;
}

int RegSet(const std::wstring& key, const std::wstring& name, const std::wstring& text) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &opened, nullptr) != ERROR_SUCCESS)
        return Print("false"), 1;
    const LONG status =
        RegSetValueExW(opened, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
    Print(status == ERROR_SUCCESS ? "true" : "false");
    return status == ERROR_SUCCESS ? 0 : 1;
}

int RegDel(const std::wstring& key, const std::wstring& name) {
    const LONG status = RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str());
    const bool ok = status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    Print(ok ? "true" : "false");
    return ok ? 0 : 1;
}

int IconCount(const std::wstring& path) {
    const UINT count = ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0);
    Print(std::to_string(static_cast<int>(count)));
    return 0;
}

int ErrText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    Print(n ? Json(std::wstring(text, n)) : "null");
    LocalFree(text);
    return 0;
}

constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";

int LogPixels(const std::vector<std::wstring>& a) {
    if (a.size() == 3) {
        const bool removing = a[2] == L"-";
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return Print("false"), 1;
        const DWORD value = static_cast<DWORD>(std::wcstoul(a[2].c_str(), nullptr, 10));
        const LONG status =
            removing ? RegDeleteValueW(key, L"LogPixels")
                     : RegSetValueExW(key, L"LogPixels", 0, REG_DWORD,
                                      reinterpret_cast<const BYTE*>(&value), sizeof(value));
        RegCloseKey(key);
        const bool ok = status == ERROR_SUCCESS || (removing && status == ERROR_FILE_NOT_FOUND);
        Print(ok ? "true" : "false");
        return ok ? 0 : 1;
    }
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels", RRF_RT_REG_DWORD, nullptr,
                     &value, &size) != ERROR_SUCCESS)
        return Print("null"), 0;
    Print(std::to_string(value));
    return 0;
}

int TextFit(HWND control, int dpi) {
    RECT rect{};
    if (!GetWindowRect(control, &rect)) return Print("null"), 1;
    const std::wstring text = TextOf(control);
    const bool button = _wcsicmp(ClassOf(control).c_str(), L"Button") == 0;
    HDC dc = GetDC(nullptr);
    HFONT font = CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS UI Gothic");
    HGDIOBJ previous = SelectObject(dc, font);
    RECT need{0, 0, rect.right - rect.left, 0};
    const UINT format =
        DT_CALCRECT | (button ? DT_SINGLELINE : static_cast<UINT>(DT_WORDBREAK | DT_NOPREFIX));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &need, format);
    SelectObject(dc, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, dc);
    Print("[" + std::to_string(need.right - need.left) + "," +
          std::to_string(need.bottom - need.top) + "]");
    return 0;
}

int IconPixels(const std::wstring& path, int size) {
    auto icon = static_cast<HICON>(
        LoadImageW(nullptr, path.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
    if (!icon || size <= 0) return Print("null"), 1;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT all{0, 0, size, size};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    GdiFlush();
    std::string out = "\"";
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int i = 0; i < size * size; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof(hex), "%06x", static_cast<unsigned>(pixels[i] & 0xFFFFFFu));
        out += hex;
    }
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DestroyIcon(icon);
    Print(out + "\"");
    return 0;
}

int Run(const std::vector<std::wstring>& a);

std::wstring FromUtf8(const std::string& text) {
    if (text.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// One process for a whole test case: starting a Wine process costs a few hundred
// milliseconds, a command on an open pipe almost nothing. Its first line, written before it
// reads a command, tells the driver a probe that Wine ended before it began from one that
// failed.
int Serve() {
    Print("\"tavolin-test: process started\"");
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (ReadFile(in, &c, 1, &got, nullptr) && got == 1) {
        if (c == '\r') continue;
        if (c != '\n') {
            line += c;
            continue;
        }
        std::vector<std::wstring> args{L"serve"};
        size_t start = 0;
        for (;;) {
            const size_t tab = line.find('\t', start);
            args.push_back(FromUtf8(line.substr(start, tab - start)));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        line.clear();
        if (args[1] == L"quit") break;
        if (Run(args) == 2) Print("null");
    }
    return 0;
}

int Run(const std::vector<std::wstring>& a) {
    const size_t n = a.size();
    const std::wstring command = n > 1 ? a[1] : L"";
    if (command == L"dump") return Dump();
    if (command == L"hitpoint" && n == 4)
        return HitPoint(ParseHandle(a[2].c_str()), std::wcstol(a[3].c_str(), nullptr, 10));
    if (command == L"regget" && n == 4) return RegGet(a[2], a[3]);
    if (command == L"regset" && n == 5) return RegSet(a[2], a[3], a[4]);
    if (command == L"regdel" && n == 4) return RegDel(a[2], a[3]);
    if (command == L"iconcount" && n == 3) return IconCount(a[2]);
    if (command == L"errtext" && n == 3)
        return ErrText(static_cast<DWORD>(std::wcstoul(a[2].c_str(), nullptr, 10)));
    if (command == L"cmdline") return Print(Json(GetCommandLineW())), 0;
    if (command == L"logpixels" && n <= 3) return LogPixels(a);
    if (command == L"textfit" && n == 4)
        return TextFit(ParseHandle(a[2].c_str()), std::wcstol(a[3].c_str(), nullptr, 10));
    if (command == L"iconpixels" && n == 4)
        return IconPixels(a[2], std::wcstol(a[3].c_str(), nullptr, 10));
    if (command == L"serve") return Serve();
    return 2;
}

}  // namespace

// wmain: the arguments arrive as UTF-16 whatever the ANSI code page (932 here).
int wmain(int argc, wchar_t** argv) {
    const std::vector<std::wstring> args(argv, argv + argc);
    if (Run(args) != 2) return 0;
    std::fputs(
        "usage: e2e_probe dump | hitpoint HWND CODE | regget KEY NAME | "
        "regset KEY NAME TEXT | regdel KEY NAME | iconcount PATH | errtext CODE | "
        "cmdline | logpixels [N|-] | textfit HWND DPI | iconpixels PATH SIZE | serve\n",
        stderr);
    return 2;
}
