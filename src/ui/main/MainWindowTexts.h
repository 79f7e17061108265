// The main window's own texts, each written once here: its status line, its file dialogs,
// the captions its menu gets after the start, and the words of its errors. The captions the
// menu starts with stand in the menu tree, the colours' in the palette, the shortcuts' in
// the key table; texts that other folders show too in common/MessageTexts.h.
#pragma once

namespace tavolin {

// The status line while the library holds no icon.
inline constexpr wchar_t kNoIconsText[] = L"アイコンなし";

// The open dialog: its title, and its filter, whose first entry (icon files) is the save
// dialog's only one.
inline constexpr wchar_t kOpenDialogTitle[] = L"開く";
#define TAVOLIN_ICON_FILE_FILTER L"アイコン(*.ico)|*.ico"
inline constexpr wchar_t kIconFileFilter[] = TAVOLIN_ICON_FILE_FILTER;
inline constexpr wchar_t kOpenFilter[] =
    TAVOLIN_ICON_FILE_FILTER
    L"|カーソル(*.cur)|*.cur|ビットマップ(*.bmp)|*.bmp|実行ファイル|*.exe;*.scr;*.dll"
    L"|対応ファイル|*.ico;*.cur;*.bmp;*.exe;*.scr;*.dll|すべてのファイル(*.*)|*.*";
#undef TAVOLIN_ICON_FILE_FILTER

// The save dialogs' titles: the icon on show, and every size of it (both with the filter
// kIconFileFilter).
inline constexpr wchar_t kSaveDialogTitle[] = L"名前を付けて保存";
inline constexpr wchar_t kSaveAllDialogTitle[] = L"すべてのサイズを保存";

// The first recent-file item while the history is empty, and the exit item's caption after
// the application title (a blank before "の" and after the parenthesis).
inline constexpr wchar_t kNoHistoryCaption[] = L"(None)";
inline constexpr wchar_t kExitCaptionSuffix[] = L" の終了(&X) ";

// The window or one of its controls, or the popup menu, could not be made or changed.
inline constexpr wchar_t kCannotCreateWindowText[] = L"ウィンドウを作成できませんでした。";
inline constexpr wchar_t kLayoutFailedText[] = L"ウィンドウの配置を変更できませんでした。";
inline constexpr wchar_t kCannotCreateMenuText[] = L"メニューを作成できませんでした。";
// The display could not be made a drop target: files dropped on it are not opened.
inline constexpr wchar_t kNoDropTargetText[] = L"ファイルのドロップを受け付けられません。";
// After the application title: a drop of more than one file.
inline constexpr wchar_t kMultipleFilesText[] = L"では複数のファイルを扱うことはできません。";

}  // namespace tavolin
