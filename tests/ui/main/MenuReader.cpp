#include "ui/main/MenuReader.h"

#include <gtest/gtest.h>

namespace tavolin::test {
namespace {

void ReadInto(HMENU menu, const std::wstring& prefix, int depth,
              std::vector<MenuEntryRead>& entries, std::vector<int>* depths) {
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        wchar_t text[512] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = 511;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info)) {
            ADD_FAILURE() << "GetMenuItemInfoW failed at position " << position;
            continue;
        }
        MenuEntryRead entry;
        entry.caption = (info.fType & MFT_SEPARATOR) ? L"-" : std::wstring(text);
        entry.path = prefix.empty() ? entry.caption : prefix + L" / " + entry.caption;
        entry.checked = (info.fState & MFS_CHECKED) != 0;
        entry.enabled = (info.fState & MFS_DISABLED) == 0;
        entry.hasSubmenu = info.hSubMenu != nullptr;
        entries.push_back(entry);
        if (depths) depths->push_back(depth);
        if (info.hSubMenu) ReadInto(info.hSubMenu, entry.path, depth + 1, entries, depths);
    }
}

}  // namespace

std::vector<MenuEntryRead> ReadMenu(HMENU menu) {
    std::vector<MenuEntryRead> entries;
    ReadInto(menu, L"", 0, entries, nullptr);
    return entries;
}

std::wstring MenuOutline(HMENU menu) {
    std::vector<MenuEntryRead> entries;
    std::vector<int> depths;
    ReadInto(menu, L"", 0, entries, &depths);
    std::wstring outline;
    for (size_t i = 0; i < entries.size(); ++i) {
        outline += std::wstring(static_cast<size_t>(depths[i]) * 2, L' ') + entries[i].caption;
        if (entries[i].checked) outline += L" [x]";
        if (!entries[i].enabled) outline += L" [disabled]";
        outline += L"\n";
    }
    return outline;
}

MenuEntryRead FindEntry(HMENU menu, const std::wstring& path) {
    for (const MenuEntryRead& entry : ReadMenu(menu))
        if (entry.path == path) return entry;
    ADD_FAILURE() << "no menu item at " << testing::PrintToString(path);
    return {};
}

std::vector<std::wstring> CaptionsOf(HMENU menu, const std::wstring& submenuPath) {
    std::vector<std::wstring> captions;
    const std::wstring prefix = submenuPath + L" / ";
    for (const MenuEntryRead& entry : ReadMenu(menu)) {
        if (entry.path.rfind(prefix, 0) != 0) continue;
        if (entry.path.find(L" / ", prefix.size()) != std::wstring::npos) continue;
        captions.push_back(entry.caption);
    }
    return captions;
}

}  // namespace tavolin::test
