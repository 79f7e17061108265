// Reads a real Win32 menu back, item by item, the way the user sees it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tavolin::test {

struct MenuEntryRead {
    std::wstring path;     // captions from the top down, joined by " / "
    std::wstring caption;  // "-" for a separator
    bool checked = false;
    bool enabled = true;
    bool hasSubmenu = false;
};

// Every item of `menu` and of its submenus, depth first, in menu order.
std::vector<MenuEntryRead> ReadMenu(HMENU menu);

// The tree as text, one line per item: two spaces of indent per level, the caption, then
// " [x]" when checked and " [disabled]" when disabled.
std::wstring MenuOutline(HMENU menu);

// The entry at `path`; fails the test (and returns an empty entry) when it is missing.
MenuEntryRead FindEntry(HMENU menu, const std::wstring& path);

// The captions of a submenu's items, in order.
std::vector<std::wstring> CaptionsOf(HMENU menu, const std::wstring& submenuPath);

}  // namespace tavolin::test
