// The first-paint reference: one window, painted once with a solid colour, the same colour
// that the benchmark's icon 0 shows in its middle. Closes on WM_CLOSE like any program.
//
// usage: bench_minimal [--pictures] [FILE]
// With FILE it first extracts every icon of FILE at the system's large and small sizes with
// PrivateExtractIconsW, as the least a program showing those icons must do; with --pictures
// it also wraps each of the 2n icons in an OLE picture (OLE loaded only then, so the plain
// reference pays nothing for it).
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <string>
#include <vector>

namespace {

using CreatePictureFunction = HRESULT(WINAPI*)(PICTDESC*, REFIID, BOOL, void**);

// Kept until the program ends, as a viewer keeps what it shows.
std::vector<HICON> gIcons;
std::vector<IUnknown*> gPictures;

void ExtractIcons(const wchar_t* file, bool pictures) {
    const UINT count = PrivateExtractIconsW(file, 0, 0, 0, nullptr, nullptr, 0, 0);
    if (count == 0 || count == 0xFFFFFFFFu) return;
    std::vector<UINT> ids(count);
    for (const int metric : {SM_CXICON, SM_CXSMICON}) {
        std::vector<HICON> icons(count);
        const int size = GetSystemMetrics(metric);
        const UINT got =
            PrivateExtractIconsW(file, 0, size, size, icons.data(), ids.data(), count, 0);
        for (UINT i = 0; i < got && i < count; ++i) gIcons.push_back(icons[i]);
    }
    if (!pictures) return;
    const HMODULE oleaut = LoadLibraryW(L"oleaut32.dll");
    const auto create = oleaut ? reinterpret_cast<CreatePictureFunction>(reinterpret_cast<void*>(
                                     GetProcAddress(oleaut, "OleCreatePictureIndirect")))
                               : nullptr;
    if (!create) return;
    for (HICON& icon : gIcons) {
        if (!icon) continue;
        PICTDESC description{};
        description.cbSizeofstruct = sizeof(description);
        description.picType = PICTYPE_ICON;
        description.icon.hicon = icon;
        IUnknown* picture = nullptr;
        if (SUCCEEDED(
                create(&description, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&picture))) &&
            picture) {
            gPictures.push_back(picture);
            icon = nullptr;  // the picture owns it now
        }
    }
}

// kind0's colour (make_icon_modules.py), 0x00BBGGRR.
constexpr COLORREF kPaintColor = RGB(0x20, 0x80, 0xC0);

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            HBRUSH brush = CreateSolidBrush(kPaintColor);
            FillRect(dc, &paint.rcPaint, brush);
            DeleteObject(brush);
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

// The arguments after the program's name, each blank-separated and optionally quoted (a
// parser of its own: CommandLineToArgvW would load shell32, which a minimal program does not).
std::vector<std::wstring> Arguments(const wchar_t* line) {
    std::vector<std::wstring> words;
    while (*line) {
        while (*line == L' ') ++line;
        if (!*line) break;
        std::wstring word;
        if (*line == L'"') {
            for (++line; *line && *line != L'"'; ++line) word.push_back(*line);
            if (*line) ++line;
        } else {
            for (; *line && *line != L' '; ++line) word.push_back(*line);
        }
        words.push_back(word);
    }
    if (!words.empty()) words.erase(words.begin());
    return words;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    bool pictures = false;
    for (const std::wstring& argument : Arguments(GetCommandLineW())) {
        if (argument == L"--pictures")
            pictures = true;
        else
            ExtractIcons(argument.c_str(), pictures);
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"TavolinBenchMinimal";
    if (!RegisterClassExW(&windowClass)) return 1;
    HWND hwnd = CreateWindowExW(0, windowClass.lpszClassName, L"bench minimal", WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, 200, 200, nullptr, nullptr, instance,
                                nullptr);
    if (!hwnd) return 1;
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
