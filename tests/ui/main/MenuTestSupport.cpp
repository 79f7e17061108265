#include "ui/main/MenuTestSupport.h"

#include "ui/main/MainWindowFixture.h"

namespace tavolin::test {
namespace {

thread_local PopupSeen* tSeen = nullptr;
thread_local const std::function<void(HWND)>* tInside = nullptr;
thread_local bool tHandled = true;
thread_local DWORD tHandledAt = 0;

// A popup still open this long after its step ran is closed, so a lost key fails the test
// instead of hanging it.
constexpr DWORD kStuckMenuMs = 3000;

HWND VisibleMenu() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM lp) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(hwnd, name, 16);
            if (!IsWindowVisible(hwnd) || lstrcmpW(name, L"#32768") != 0) return TRUE;
            *reinterpret_cast<HWND*>(lp) = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Every popup menu call sends its owner WM_ENTERMENULOOP once, whatever submenus open
// later: that counts the openings.
LRESULT CALLBACK OnCallWndProc(int code, WPARAM wp, LPARAM lp) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lp);
    if (code == HC_ACTION && tSeen && call->message == WM_ENTERMENULOOP) {
        ++tSeen->opened;
        tHandled = false;
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

// Runs inside the menu loop (a thread timer): measures the first popup and closes each.
void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
    if (!tSeen) return;
    HWND menu = VisibleMenu();
    if (!menu) return;
    if (tHandled) {
        if (GetTickCount() - tHandledAt > kStuckMenuMs) {
            tSeen->stuck = true;
            EndMenu();
        }
        return;
    }
    tHandled = true;
    tHandledAt = GetTickCount();
    if (tSeen->opened == 1) GetWindowRect(menu, &tSeen->first);
    if (tInside && *tInside) {
        (*tInside)(menu);
    } else {
        EndMenu();
    }
}

}  // namespace

void HoldModifiers(int shift) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    const auto set = [&keys](int vk, bool down) { keys[vk] = down ? 0x80 : 0; };
    set(VK_SHIFT, shift & kShift);
    set(VK_LSHIFT, shift & kShift);
    set(VK_RSHIFT, false);
    set(VK_CONTROL, shift & kCtrl);
    set(VK_LCONTROL, shift & kCtrl);
    set(VK_RCONTROL, false);
    set(VK_MENU, shift & kAlt);
    set(VK_LMENU, shift & kAlt);
    set(VK_RMENU, false);
    SetKeyboardState(keys);
}

void SendKeyMessage(UINT message, int keyCode, HWND target) {
    if (!target) target = GetFocus();
    const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
    const bool alt = GetKeyState(VK_MENU) < 0;
    const UINT scan = MapVirtualKeyW(static_cast<UINT>(keyCode), MAPVK_VK_TO_VSC);
    LPARAM lp = 1 | (static_cast<LPARAM>(scan) << 16);
    if (alt) lp |= LPARAM{1} << 29;
    if (up) lp |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    PostMessageW(target, message, static_cast<WPARAM>(keyCode), lp);
    PumpProgram(50);
}

PopupSeen WatchPopups(const std::function<void()>& body, const std::function<void(HWND)>& inside) {
    PopupSeen seen;
    tSeen = &seen;
    tInside = &inside;
    tHandled = true;
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &OnCallWndProc, nullptr, GetCurrentThreadId());
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &OnTick);
    body();
    // Whatever the body left queued (a WM_CONTEXTMENU after a key release, say) runs too,
    // so a second popup would be seen.
    PumpProgram(200);
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(hook);
    tSeen = nullptr;
    tInside = nullptr;
    return seen;
}

}  // namespace tavolin::test
