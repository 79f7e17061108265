#include "support/ModalScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "support/TestHelpers.h"

namespace tavolin::test {
namespace {

thread_local ModalScript* tCurrent = nullptr;

std::vector<HWND> ThreadWindows() {
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM lp) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace

std::wstring TextOf(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
    return text;
}

std::wstring ClassNameOf(HWND hwnd) {
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

MessageBoxSeen ReadMessageBox(HWND dialog) {
    MessageBoxSeen seen;
    seen.caption = TextOf(dialog);
    if (HWND text = GetDlgItem(dialog, 0xFFFF)) seen.text = TextOf(text);
    if (HWND icon = GetDlgItem(dialog, 0x440))
        seen.icon = reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0));
    return seen;
}

void PressButton(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

ModalScript& ModalScript::Then(std::wstring windowClass, Step step, int settleTicks) {
    steps_.push_back({std::move(windowClass), std::move(step), settleTicks});
    return *this;
}

void ModalScript::Run(const std::function<void()>& body, int timeoutMs) {
    known_ = ThreadWindows();
    timeoutMs_ = timeoutMs;
    deadline_ = GetTickCount() + static_cast<DWORD>(timeoutMs);
    running_ = true;
    ModalScript* outer = std::exchange(tCurrent, this);
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &ModalScript::OnTick);
    try {
        body();
    } catch (...) {
        KillTimer(nullptr, timer);
        tCurrent = outer;
        running_ = false;
        throw;
    }
    KillTimer(nullptr, timer);
    tCurrent = outer;
    running_ = false;
    if (!AllStepsRan() && failures_.empty())
        failures_.push_back(L"the code returned before step " + std::to_wstring(done_ + 1) + L" (" +
                            steps_[done_].windowClass + L") found its window");
}

void CALLBACK ModalScript::OnTick(HWND, UINT, UINT_PTR, DWORD) {
    if (tCurrent) tCurrent->Tick();
}

HWND ModalScript::FindNewWindow(const std::wstring& windowClass) const {
    for (HWND hwnd : ThreadWindows()) {
        if (!IsWindowVisible(hwnd)) continue;
        if (std::find(known_.begin(), known_.end(), hwnd) != known_.end()) continue;
        if (ClassNameOf(hwnd) == windowClass) return hwnd;
    }
    return nullptr;
}

void ModalScript::Tick() {
    if (!running_ || AllStepsRan()) return;
    Pending& next = steps_[done_];
    if (static_cast<LONG>(GetTickCount() - deadline_) > 0) {
        failures_.push_back(L"timed out waiting for step " + std::to_wstring(done_ + 1) + L" (" +
                            next.windowClass + L")");
        running_ = false;
        CloseEverything();
        return;
    }
    HWND hwnd = FindNewWindow(next.windowClass);
    if (!hwnd) {
        candidate_ = nullptr;
        settled_ = 0;
        return;
    }
    if (hwnd != candidate_) {
        candidate_ = hwnd;
        settled_ = 0;
    }
    if (settled_++ < next.settleTicks) return;
    known_.push_back(hwnd);
    candidate_ = nullptr;
    settled_ = 0;
    ++done_;
    deadline_ = GetTickCount() + static_cast<DWORD>(timeoutMs_);
    next.step(hwnd);
}

void ModalScript::CloseEverything() {
    EndMenu();
    for (HWND hwnd : ThreadWindows()) {
        if (std::find(known_.begin(), known_.end(), hwnd) != known_.end()) continue;
        if (ClassNameOf(hwnd) == L"#32770") {
            PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
        }
    }
}

void ExpectScriptRan(const ModalScript& script) {
    for (const auto& failure : script.Failures()) ADD_FAILURE() << Narrow(failure);
    EXPECT_TRUE(script.AllStepsRan());
}

void PumpMessages(int ms, const std::function<void(MSG&)>& dispatch) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (dispatch) {
                dispatch(msg);
            } else {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        if (ms > 0) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (static_cast<LONG>(GetTickCount() - end) < 0);
}

bool PumpUntil(const std::function<bool()>& condition, int timeoutMs) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(timeoutMs);
    while (!condition()) {
        if (static_cast<LONG>(GetTickCount() - end) >= 0) return condition();
        PumpMessages(10);
    }
    return true;
}

}  // namespace tavolin::test
