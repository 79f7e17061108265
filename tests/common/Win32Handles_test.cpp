// The handle owners and guards keep the thread's last error, and the error box every window
// procedure ends in shows what the user must read.
#include "common/Win32Handles.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "common/RaisedError.h"
#include "support/ModalScript.h"
#include "ui/shared/ErrorBox.h"

namespace tavolin {
namespace {

// Handles no object of the system has: closing them fails and sets a last error of its own.
const HANDLE kNoHandle = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x7FFF1238));

constexpr DWORD kMarker = 0x20001234;  // an application-defined code (bit 29)

// Each case's closer sets a last error of its own here (Wine's EndPaint does even when it
// succeeds), which the first half of the case shows; through the owner or guard it must not.
TEST(Win32Handles, OwnersAndGuardsGoingOutOfScopeKeepTheLastError) {
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const HDC noDc = reinterpret_cast<HDC>(static_cast<INT_PTR>(0x7FFF123C));
    const auto bogusMedium = [](STGMEDIUM& medium) {
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = reinterpret_cast<HGLOBAL>(static_cast<INT_PTR>(0x7FFF1240));
    };
    struct Case {
        const char* name;
        std::function<void()> rawClose;   // the closer alone
        std::function<void()> ownerDies;  // the same through the owner or guard
    };
    const Case cases[] = {
        {"kernel handle", [] { CloseHandle(kNoHandle); }, [] { UniqueHandle owner(kNoHandle); }},
        {"memory DC", [&] { DeleteDC(noDc); }, [&] { UniqueMemDC owner(noDc); }},
        {"paint",
         [&] {
             PAINTSTRUCT paint{};
             BeginPaint(window, &paint);
             SetLastError(kMarker);
             EndPaint(window, &paint);
         },
         [&] {
             const PaintScope paint(window);
             SetLastError(kMarker);
         }},
        {"clipboard (closed twice)", [] { CloseClipboard(); },
         [&] {
             const ClipboardScope clipboard(window);
             ASSERT_TRUE(clipboard);
             CloseClipboard();
             SetLastError(kMarker);
         }},
        {"storage medium",
         [&] {
             STGMEDIUM medium{};
             bogusMedium(medium);
             ReleaseStgMedium(&medium);
         },
         [&] {
             StorageMedium medium;
             bogusMedium(*medium.put());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(kMarker);
        c.rawClose();
        ASSERT_NE(GetLastError(), kMarker) << "the closer must set an error of its own";
        SetLastError(kMarker);
        c.ownerDies();
        EXPECT_EQ(GetLastError(), kMarker);
    }
    DestroyWindow(window);
}

TEST(ErrorBox, ShowsTheErrorBeingHandled) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::wstring want;
    };
    const Case cases[] = {
        {"raised error",
         [] {
             throw RaisedError{9, L"範囲外です。"};
         },
         L"範囲外です。"},
        {"out of memory", [] { throw std::bad_alloc(); }, L"メモリが不足しています。"},
        {"anything else", [] { throw 42; }, L"予期しないエラーが発生しました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MessageBoxSeen seen;
        test::ModalScript script;
        script.Then(L"#32770", [&](HWND box) {
            seen = test::ReadMessageBox(box);
            test::PressButton(box, IDOK);
        });
        script.Run([&] {
            try {
                c.raise();
            } catch (...) {
                ShowCurrentErrorBox(nullptr);
            }
        });
        EXPECT_TRUE(script.AllStepsRan());
        EXPECT_EQ(seen.text, c.want);
        EXPECT_EQ(seen.caption, L"Tavolin");
        EXPECT_EQ(seen.icon, LoadIconW(nullptr, IDI_ERROR));
    }
}

}  // namespace
}  // namespace tavolin
