// The first-paint reference: one window, painted once with a solid colour, the same colour
// that the benchmark's icon 0 shows in its middle. Closes on WM_CLOSE like any program.
//
// usage: bench_minimal [--load DLL]... [--ole] [--controls] [--children] [--pictures] [FILE]
// With FILE it first extracts every icon of FILE at the system's large and small sizes with
// PrivateExtractIconsW, as the least a program showing those icons must do; with --pictures
// it also wraps each of the 2n icons in an OLE picture (OLE loaded only then, so the plain
// reference pays nothing for it).
//
// The other options add, one by one, what Tavolin's start does beyond this, so that the first
// paint shows what each costs: --load loads a library that Tavolin imports, --ole initialises
// OLE on the thread, --controls initialises the common controls, --children gives the window
// the child windows Tavolin's has (a bordered box, a display, a scroll bar and a status line
// in Tavolin's font). Built with Tavolin's manifest it is bench_minimal_manifest.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <string>
#include <vector>

namespace {

using CreatePictureFunction = HRESULT(WINAPI*)(PICTDESC*, REFIID, BOOL, void**);
using OleInitializeFunction = HRESULT(WINAPI*)(void*);
using InitControlsFunction = BOOL(WINAPI*)(const void*);

template <typename Function>
Function Entry(const wchar_t* library, const char* name) {
    const HMODULE module = LoadLibraryW(library);
    return module
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
}

void InitializeOle() {
    if (const auto initialize = Entry<OleInitializeFunction>(L"ole32.dll", "OleInitialize"))
        initialize(nullptr);
}

// ICC_STANDARD_CLASSES | ICC_BAR_CLASSES, as Tavolin asks.
void InitializeControls() {
    struct {
        DWORD size;
        DWORD classes;
    } controls{8, 0x00004000 | 0x00000004};
    if (const auto initialize =
            Entry<InitControlsFunction>(L"comctl32.dll", "InitCommonControlsEx"))
        initialize(&controls);
}

// The children of Tavolin's window, in its order, along the window's left edge (the middle,
// which the benchmark watches, stays the window's own).
void CreateChildren(HWND parent, HINSTANCE instance) {
    HWND box = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 40, 40,
                               parent, nullptr, instance, nullptr);
    CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, box, nullptr, instance,
                    nullptr);
    CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | WS_VISIBLE | SBS_VERT, 20, 0, 17, 38, box,
                    nullptr, instance, nullptr);
    HWND status = CreateWindowExW(0, L"STATIC", L"1/1", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 40, 40,
                                  16, parent, nullptr, instance, nullptr);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    HFONT font = CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS UI Gothic");
    SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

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
    bool pictures = false, children = false, load = false;
    for (const std::wstring& argument : Arguments(GetCommandLineW())) {
        if (load)
            LoadLibraryW(argument.c_str());
        else if (argument == L"--pictures")
            pictures = true;
        else if (argument == L"--ole")
            InitializeOle();
        else if (argument == L"--controls")
            InitializeControls();
        else if (argument == L"--children")
            children = true;
        else if (argument != L"--load")
            ExtractIcons(argument.c_str(), pictures);
        load = argument == L"--load";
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
    if (children) CreateChildren(hwnd, instance);
    ShowWindow(hwnd, show);
    UpdateWindow(hwnd);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
