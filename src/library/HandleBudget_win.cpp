#include "library/HandleBudget_win.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>

#include "common/MessageTexts.h"
#include "common/Win32Handles.h"
#include "common/mdlAPIBase.h"

namespace tavolin {
namespace {

constexpr std::int64_t kDefaultQuota = 10000;
constexpr std::int64_t kWineUserHandles = (0xFFEF - 0x20) / 2 + 1;
constexpr std::int64_t kGdiHandleCount = 0x10000;
// A load this small fits in the reserve and is not counted (counting USER objects under
// Wine asks for every user handle, some milliseconds).
constexpr std::int64_t kUncountedIcons = kHandleReserve / 2;
// What each icon holds is measured over icons kGdiSampleFrom to kGdiSampleFrom + kGdiSample
// (the first icons of a process also bring objects the system makes once, such as its
// caches), and measured again over every kGdiRecheck icons after.
constexpr std::int64_t kGdiSampleFrom = 16;
constexpr std::int64_t kGdiSample = 256;
constexpr std::int64_t kGdiRecheck = 1024;

// One entry of the GDI handle table that the PEB points at (24 bytes on 64-bit); a live
// object has a non-zero type.
struct GdiHandleEntry {
    std::uint64_t object;
    std::uint32_t owner;
    std::uint16_t unique;
    std::uint8_t type;
    std::uint8_t flags;
    std::uint64_t user;
};
static_assert(sizeof(GdiHandleEntry) == 24 || sizeof(void*) == 4);
#ifdef _WIN64
constexpr std::size_t kPebGdiTableOffset = 0xF8;
#else
constexpr std::size_t kPebGdiTableOffset = 0x94;
#endif

// GetGuiResources, or -1 where the system does not answer it: a process that can load icons
// holds some objects of both kinds, so 0 means no answer.
std::int64_t Answered(DWORD kind) {
    const DWORD count = GetGuiResources(GetCurrentProcess(), kind);
    return count == 0 ? -1 : static_cast<std::int64_t>(count);
}

// What Windows answers; its silence is a failed call, not a reason to count otherwise.
std::int64_t WindowsAnswer(DWORD kind) {
    const DWORD count = GetGuiResources(GetCurrentProcess(), kind);
    if (count == 0) RaiseApiError(GetLastError(), kNoRoomText);
    return count;
}

std::int64_t CountGdiTable() {
    using QueryProcess = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    static const auto query = reinterpret_cast<QueryProcess>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    if (!query ||
        query(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof(basic), nullptr) != 0 ||
        !basic.PebBaseAddress)
        return 0;
    const auto* peb = reinterpret_cast<const std::uint8_t*>(basic.PebBaseAddress);
    const auto* table = *reinterpret_cast<const GdiHandleEntry* const*>(peb + kPebGdiTableOffset);
    if (!table) return 0;
    std::int64_t count = 0;
    for (std::int64_t i = 0; i < kGdiHandleCount; ++i) count += table[i].type != 0 ? 1 : 0;
    return count;
}

bool Ours(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

BOOL CALLBACK CountChild(HWND, LPARAM counter) {
    ++*reinterpret_cast<std::int64_t*>(counter);
    return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND window, LPARAM counter) {
    if (Ours(window)) {
        ++*reinterpret_cast<std::int64_t*>(counter);
        EnumChildWindows(window, &CountChild, counter);
    }
    return TRUE;
}

using CursorFrameInfo = HCURSOR(WINAPI*)(HCURSOR, DWORD, DWORD, DWORD*, DWORD*);

// Windows (top-level, children, message-only) by enumeration; menus, icons and cursors by
// asking for every 16-bit user handle, which Wine accepts in place of the full handle.
std::int64_t CountUserHandles() {
    std::int64_t count = 0;
    EnumWindows(&CountTopLevel, reinterpret_cast<LPARAM>(&count));
    for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window;
         window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) {
        if (Ours(window)) {
            ++count;
            EnumChildWindows(window, &CountChild, reinterpret_cast<LPARAM>(&count));
        }
    }
    static const auto frameInfo = reinterpret_cast<CursorFrameInfo>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetCursorFrameInfo")));
    for (std::uintptr_t handle = 0x20; handle <= 0xFFEF; handle += 2) {
        if (IsMenu(reinterpret_cast<HMENU>(handle))) {
            ++count;
            continue;
        }
        DWORD rate = 0, steps = 0;
        if (frameInfo && frameInfo(reinterpret_cast<HCURSOR>(handle), 0, 0, &rate, &steps)) ++count;
    }
    return count;
}

// A DWORD quota of the registry's Windows key, or `fallback` when it is not there.
std::int64_t RegistryQuota(const wchar_t* name, std::int64_t fallback) {
    UniqueKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                      L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0,
                      KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
        return fallback;
    DWORD value = 0, type = 0, size = sizeof(value);
    if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || value == 0)
        return fallback;
    return value;
}

// The quota less what is in use and the reserve, never below 0.
HandleCounts RoomIn(const HandleCounts& quota, const HandleCounts& used) {
    return {std::max<std::int64_t>(quota.user - used.user - kHandleReserve, 0),
            std::max<std::int64_t>(quota.gdi - used.gdi - kHandleReserve, 0)};
}

}  // namespace

bool IsOutOfResources(std::uint32_t error) {
    switch (error) {
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_NO_MORE_USER_HANDLES:
        case ERROR_NO_SYSTEM_RESOURCES:
        case ERROR_NONPAGED_SYSTEM_RESOURCES:
        case ERROR_PAGED_SYSTEM_RESOURCES:
        case ERROR_NOT_ENOUGH_QUOTA:
        case ERROR_COMMITMENT_LIMIT: return true;
    }
    return false;
}

bool SystemCanMakeAnIcon() {
    const BYTE andBits[4] = {0, 0, 0, 0};
    const BYTE xorBits[4] = {0, 0, 0, 0};
    const UniqueIcon probe(CreateIcon(nullptr, 1, 1, 1, 1, andBits, xorBits));
    return static_cast<bool>(probe);
}

IconHandleBudget::IconHandleBudget(std::int64_t icons, HandleCounting counting)
    : wanted_(icons), counting_(counting) {
    if (wanted_ <= kUncountedIcons) return;
    counted_ = true;
    const HandleCounts quota = HandleQuotas(counting_);
    gdiQuota_ = quota.gdi;
    if (wanted_ > RoomIn(quota, HandlesInUse(counting_)).user)
        RaiseApiError(ERROR_NO_MORE_USER_HANDLES, kNoRoomText);
}

void IconHandleBudget::Made() {
    if (!counted_) return;
    ++made_;
    if (made_ == kGdiSampleFrom) {
        sampleMade_ = made_;
        sampleGdi_ = GdiObjectsInUse(counting_);
    } else if (made_ == kGdiSampleFrom + kGdiSample ||
               (made_ > kGdiSampleFrom + kGdiSample && made_ % kGdiRecheck == 0)) {
        CheckGdi();
    }
}

// The icons still to come, at what each of the last ones held, against the room left.
void IconHandleBudget::CheckGdi() {
    const std::int64_t now = GdiObjectsInUse(counting_);
    const std::int64_t held = std::max<std::int64_t>(now - sampleGdi_, 0);
    const std::int64_t needed = held * (wanted_ - made_) / (made_ - sampleMade_);
    if (needed > gdiQuota_ - now - kHandleReserve)
        RaiseApiError(ERROR_NOT_ENOUGH_QUOTA, kNoRoomText);
    sampleMade_ = made_;
    sampleGdi_ = now;
}

HandleCounting SystemHandleCounting() {
    static const HandleCounting counting =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr
            ? HandleCounting::Wine
            : HandleCounting::Windows;
    return counting;
}

std::int64_t GdiObjectsInUse(HandleCounting counting) {
    if (counting == HandleCounting::Windows) return WindowsAnswer(GR_GDIOBJECTS);
    const std::int64_t answered = Answered(GR_GDIOBJECTS);
    return answered >= 0 ? answered : CountGdiTable();
}

HandleCounts HandlesInUse(HandleCounting counting) {
    if (counting == HandleCounting::Windows)
        return {WindowsAnswer(GR_USEROBJECTS), WindowsAnswer(GR_GDIOBJECTS)};
    const std::int64_t user = Answered(GR_USEROBJECTS);
    return {user >= 0 ? user : CountUserHandles(), GdiObjectsInUse(counting)};
}

HandleCounts HandleQuotas(HandleCounting counting) {
    const bool wine = counting == HandleCounting::Wine;
    return {RegistryQuota(L"USERProcessHandleQuota", wine ? kWineUserHandles : kDefaultQuota),
            RegistryQuota(L"GDIProcessHandleQuota", wine ? kGdiHandleCount : kDefaultQuota)};
}

HandleCounts RoomForHandles() {
    return RoomIn(HandleQuotas(), HandlesInUse());
}

}  // namespace tavolin
