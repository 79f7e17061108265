// The about box as a real modal dialog under Wine, read back from its windows while open.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "AboutTestSupport.h"
#include "AllocationLimit.h"
#include "support/TestPaths.h"
#include "common/Unique.h"
#include "support/ModalScript.h"
#include "ui/about/frmAbout.h"

namespace tavolin {
namespace {

using test::ModalScript;
using test::TextOf;

struct Place {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Place& p) {
    return os << "(" << p.x << ", " << p.y << "; " << p.width << " x " << p.height << ")";
}

// Where a control stands in its dialog's inner area.
Place PlaceOf(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Everything the test reads from the open box.
struct BoxSeen {
    std::wstring caption, title, copyright, version, ok, systemInfo;
    SIZE inner{};
    RECT outer{};
    LONG style = 0, exStyle = 0;
    HWND owner = nullptr;
    bool ownerEnabled = true;
    bool focusOnOK = false;
    LRESULT defaultId = 0;
    std::vector<Place> places;
    SIZE iconSize{};
    LOGFONTW font{};
    bool textsFit = true;  // every text in the box's own font within its control
    std::wstring misfit;
};

// Whether a control's text, laid out as the control does (labels wrapped at their width,
// buttons on one line clear of their 3D edge), fits its rectangle.
bool TextFits(HWND control, bool button) {
    RECT rect{};
    GetClientRect(control, &rect);
    const std::wstring text = TextOf(control);
    HDC dc = GetDC(control);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT need{0, 0, rect.right, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &need,
              DT_CALCRECT | (button ? DT_SINGLELINE : DT_WORDBREAK | DT_NOPREFIX));
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    const int edgeX = button ? 3 : 0, edgeY = button ? 2 : 0;
    return need.right + 2 * edgeX <= rect.right && need.bottom + 2 * edgeY <= rect.bottom;
}

BoxSeen ReadBox(HWND box) {
    BoxSeen seen;
    seen.caption = TextOf(box);
    seen.title = TextOf(GetDlgItem(box, kIdLblTitle));
    seen.copyright = TextOf(GetDlgItem(box, kIdLblCopyright));
    seen.version = TextOf(GetDlgItem(box, kIdLblVersion));
    seen.ok = TextOf(GetDlgItem(box, kIdCmdOK));
    seen.systemInfo = TextOf(GetDlgItem(box, kIdCmdSystemInfo));
    RECT client{};
    GetClientRect(box, &client);
    seen.inner = {client.right, client.bottom};
    GetWindowRect(box, &seen.outer);
    seen.style = GetWindowLongW(box, GWL_STYLE);
    seen.exStyle = GetWindowLongW(box, GWL_EXSTYLE);
    seen.owner = GetWindow(box, GW_OWNER);
    seen.ownerEnabled = seen.owner && IsWindowEnabled(seen.owner);
    seen.focusOnOK = GetFocus() == GetDlgItem(box, kIdCmdOK);
    seen.defaultId = LOWORD(SendMessageW(box, DM_GETDEFID, 0, 0));
    for (int id :
         {kIdImgIcon, kIdLblTitle, kIdLblCopyright, kIdLblVersion, kIdCmdOK, kIdCmdSystemInfo})
        seen.places.push_back(PlaceOf(box, id));
    const auto icon =
        reinterpret_cast<HICON>(SendDlgItemMessageW(box, kIdImgIcon, STM_GETICON, 0, 0));
    ICONINFO info{};
    if (icon && GetIconInfo(icon, &info)) {
        BITMAP bitmap{};
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
        seen.iconSize = {bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2};
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
    const auto font =
        reinterpret_cast<HFONT>(SendDlgItemMessageW(box, kIdLblTitle, WM_GETFONT, 0, 0));
    if (font) GetObjectW(font, sizeof(seen.font), &seen.font);
    for (int id : {kIdLblTitle, kIdLblCopyright, kIdLblVersion, kIdCmdOK, kIdCmdSystemInfo}) {
        if (TextFits(GetDlgItem(box, id), id == kIdCmdOK || id == kIdCmdSystemInfo)) continue;
        seen.textsFit = false;
        seen.misfit += TextOf(GetDlgItem(box, id)) + L"; ";
    }
    return seen;
}

class AboutBox : public testing::Test {
  protected:
    // Opens the box over the owner, runs `step` on it once it is up, and waits for the box
    // to close; fails the test if it does not.
    void OpenAndRun(const std::function<void(HWND)>& step, HMODULE source = nullptr) {
        test::Watchdog watchdog(8000);
        ModalScript script;
        script.Then(L"#32770", step);
        script.Run([&] {
            if (source)
                ShowAboutBox(owner_.Hwnd(), source);
            else
                ShowAboutBox(owner_.Hwnd());
        });
        EXPECT_TRUE(script.AllStepsRan()) << "the box did not open";
        EXPECT_FALSE(watchdog.Fired()) << "the box did not close";
    }

    test::OwnerWindow owner_{150, 120, 640, 420};
};

TEST_F(AboutBox, ShowsTheProgramsIdentityModalAndCentredOverItsOwner) {
    // Twice: each opening loads the box afresh and shows the same.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(testing::Message() << "opening " << opening);
        BoxSeen seen;
        OpenAndRun([&](HWND box) {
            seen = ReadBox(box);
            test::PressButton(box, kIdCmdOK);
        });

        EXPECT_EQ(seen.caption, L"Tavolin のバージョン情報");
        EXPECT_EQ(seen.title, L"Tavolin");
        EXPECT_EQ(seen.copyright, L"Copyright (C) 2026 The Tavolin Authors");
        EXPECT_EQ(seen.version, L"Version 1.07.0018");
        EXPECT_EQ(seen.ok, L"OK");
        EXPECT_EQ(seen.systemInfo, L"システム情報(&S)...");

        // The design's places where the texts fit them. In this font the copyright line
        // wraps onto two lines (26 pixels in a 25-pixel label) and the System Information
        // caption is wider than the design's 105-pixel buttons: those grow, what follows
        // moves along, and the box keeps the design's 16-pixel margins.
        EXPECT_EQ(seen.places[0], (Place{16, 16, 32, 32}));
        EXPECT_EQ(seen.places[1], (Place{64, 16, 201, 25}));
        const Place& copyright = seen.places[2];
        const Place& version = seen.places[3];
        const Place& ok = seen.places[4];
        const Place& info = seen.places[5];
        EXPECT_EQ((Place{copyright.x, copyright.y, copyright.width}), (Place{64, 48, 201}));
        EXPECT_GE(copyright.height, 25);
        EXPECT_EQ((Place{version.x, version.y - copyright.height, version.width, version.height}),
                  (Place{64, 48 + 7, 201, 17}))
            << "7 pixels under the copyright line";
        EXPECT_EQ((Place{ok.x, ok.y, 0, ok.height}), (Place{280, 16, 0, 23}));
        EXPECT_GE(ok.width, 105);
        EXPECT_EQ(info, (Place{280, 48, ok.width, 23}));
        EXPECT_EQ(seen.inner.cx, std::max(401, ok.x + ok.width + 16));
        EXPECT_EQ(seen.inner.cy, std::max(113, version.y + version.height + 16));
        EXPECT_TRUE(seen.textsFit) << seen.misfit;
        EXPECT_EQ(seen.iconSize.cx, 32);
        EXPECT_EQ(seen.iconSize.cy, 32);
        EXPECT_STREQ(seen.font.lfFaceName, L"MS UI Gothic");
        EXPECT_EQ(seen.font.lfCharSet, SHIFTJIS_CHARSET);
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(seen.font.lfHeight, -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72));
        ReleaseDC(nullptr, screen);

        // Modal, owned (so not in the taskbar), fixed dialog frame without min/max.
        EXPECT_EQ(seen.owner, owner_.Hwnd());
        EXPECT_FALSE(seen.ownerEnabled);
        EXPECT_TRUE(IsWindowEnabled(owner_.Hwnd()));  // again once it has closed
        EXPECT_FALSE(seen.exStyle & WS_EX_APPWINDOW);
        EXPECT_EQ(seen.style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
        EXPECT_FALSE(seen.style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
        EXPECT_TRUE(seen.focusOnOK);
        EXPECT_EQ(seen.defaultId, kIdCmdOK);

        RECT owner{};
        GetWindowRect(owner_.Hwnd(), &owner);
        const int width = seen.outer.right - seen.outer.left;
        const int height = seen.outer.bottom - seen.outer.top;
        EXPECT_EQ(seen.outer.left, owner.left + ((owner.right - owner.left) - width) / 2);
        EXPECT_EQ(seen.outer.top, owner.top + ((owner.bottom - owner.top) - height) / 2);
    }
}

// Keys go to the focused control; the dialog's own message loop routes them.
void PostKey(HWND box, UINT msg, WPARAM key) {
    HWND focus = GetFocus();
    PostMessageW(focus ? focus : box, msg, key, 1);
}

TEST_F(AboutBox, EnterEscapeAndTheCloseButtonClose) {
    struct Case {
        const char* name;
        void (*close)(HWND box);
    };
    const Case cases[] = {
        {"Enter", [](HWND box) { PostKey(box, WM_KEYDOWN, VK_RETURN); }},
        {"Esc", [](HWND box) { PostKey(box, WM_KEYDOWN, VK_ESCAPE); }},
        {"close button", [](HWND box) { PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenAndRun(c.close);
        EXPECT_TRUE(IsWindowEnabled(owner_.Hwnd()));
    }
}

// Both ways to the second button reach the launcher: with no System Information recorded
// in the test prefix, it answers with its warning while the box stays open.
TEST_F(AboutBox, SystemInfoButtonAnswersEnterWhenFocusedAndItsAccessKey) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Shared Tools Location",
                       L"MSINFO");
    struct Case {
        const char* name;
        void (*press)(HWND box);
    };
    const Case cases[] = {
        {"Enter on the focused button",
         [](HWND box) {
             SendMessageW(box, WM_NEXTDLGCTL,
                          reinterpret_cast<WPARAM>(GetDlgItem(box, kIdCmdSystemInfo)), TRUE);
             PostKey(box, WM_KEYDOWN, VK_RETURN);
         }},
        {"Alt+S", [](HWND box) { PostKey(box, WM_SYSCHAR, L's'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Watchdog watchdog(8000);
        HWND about = nullptr;
        std::vector<test::MessageBoxSeen> warnings;
        bool aboutOpenDuringWarning = false;
        ModalScript script;
        script
            .Then(L"#32770",
                  [&](HWND box) {
                      about = box;
                      c.press(box);
                  })
            .Then(L"#32770", [&](HWND box) {
                warnings.push_back(test::ReadMessageBox(box));
                aboutOpenDuringWarning = IsWindow(about) && IsWindowVisible(about);
                test::PressButton(box, IDOK);
                test::PressButton(about, kIdCmdOK);
            });
        script.Run([&] { ShowAboutBox(owner_.Hwnd()); });
        EXPECT_FALSE(watchdog.Fired());
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].text, L"現時点ではシステム情報を使用できません。");
        EXPECT_EQ(warnings[0].caption, L"Tavolin");
        EXPECT_TRUE(aboutOpenDuringWarning);
    }
}

// A module without a version record or icon: every step that needs one is dropped on its
// own and the rest still run.
TEST_F(AboutBox, DropsEachStepWhoseSourceIsMissing) {
    Unique<HMODULE, &FreeLibrary> bare(
        LoadLibraryExW(test::MarkerProgram().c_str(), nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(bare);
    BoxSeen seen;
    OpenAndRun(
        [&](HWND box) {
            seen = ReadBox(box);
            test::PressButton(box, kIdCmdOK);
        },
        bare.get());
    EXPECT_EQ(seen.caption, L"Tavolin のバージョン情報");
    EXPECT_EQ(seen.title, L"");
    EXPECT_EQ(seen.copyright, L"");
    EXPECT_EQ(seen.version, L"Version ");
    EXPECT_EQ(seen.iconSize.cx, 0);
    EXPECT_EQ(seen.inner.cx, std::max(401, seen.places[4].x + seen.places[4].width + 16));
}

// The steps drop only their own failures. Out of memory while a step reads the version
// record (a record of 3 MB, copied into twice its size, with no request over 4 MB served)
// closes the box at once and reaches the caller, whose handler tells the user.
TEST_F(AboutBox, OutOfMemoryInAStepClosesTheBoxAndReachesTheCaller) {
    test::TempFolder temp;
    const std::wstring path = temp.File(L"large record.exe");
    ASSERT_TRUE(CopyFileW(test::MarkerProgram().c_str(), path.c_str(), FALSE));
    const std::vector<BYTE> record(3u << 20, 0x20);
    HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
    ASSERT_TRUE(update);
    ASSERT_TRUE(UpdateResourceW(update, RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO),
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                const_cast<BYTE*>(record.data()),
                                static_cast<DWORD>(record.size())));
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
    Unique<HMODULE, &FreeLibrary> module(LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(module);

    test::Watchdog watchdog(8000);
    ModalScript script;  // closes a box that should have closed itself
    script.Then(L"#32770", [](HWND box) { test::PressButton(box, kIdCmdOK); });
    bool outOfMemory = false;
    int refused = 0;
    script.Run([&] {
        const test::AllocationLimit limit(4u << 20);
        try {
            ShowAboutBox(owner_.Hwnd(), module.get());
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        refused = limit.Refused();
    });
    EXPECT_EQ(refused, 1) << "the copy of the record was the one request refused";
    EXPECT_TRUE(outOfMemory);
    EXPECT_EQ(script.StepsRun(), 0) << "the box stayed open";
    EXPECT_FALSE(watchdog.Fired());
}

TEST_F(AboutBox, MovedToAScreenOfTwiceTheDensityItLaysItselfOutThereAgain) {
    BoxSeen at96, at192;
    OpenAndRun([&](HWND box) {
        at96 = ReadBox(box);
        RECT suggested{40, 30, 900, 300};
        SendMessageW(box, WM_DPICHANGED, MAKEWPARAM(192, 192),
                     reinterpret_cast<LPARAM>(&suggested));
        at192 = ReadBox(box);
        test::PressButton(box, kIdCmdOK);
    });
    EXPECT_EQ(at192.outer.left, 40);
    EXPECT_EQ(at192.outer.top, 30);
    EXPECT_EQ(at192.font.lfHeight, -24) << "9 points at 192 dpi";
    EXPECT_EQ(at192.places[0], (Place{32, 32, 64, 64}));
    EXPECT_EQ(at192.iconSize.cx, 64);
    EXPECT_EQ(at192.places[1], (Place{128, 32, 402, 50}));
    EXPECT_GE(at192.inner.cx, 802);
    EXPECT_GE(at192.inner.cy, 226);
    EXPECT_TRUE(at192.textsFit) << at192.misfit;
    EXPECT_EQ(at192.version, at96.version);
}

}  // namespace
}  // namespace tavolin
