// The program's texts that more than one window or folder shows, each written once here.
// Each window's own texts stand beside it (ui/main/MainWindowTexts.h, ui/about/AboutTexts.h),
// the texts of the standard error numbers (5, 6, 9, 335) with RaisedError, and the captions
// the menu starts with in the menu tree, the palette and the key table.
#pragma once

namespace tavolin {

// An icon could not be extracted, read, drawn or written, and the system left no code.
inline constexpr wchar_t kNoIconText[] = L"アイコンを取得できませんでした。";
// A load would need more window-system or graphics objects than the process may still make,
// and the system left no code.
inline constexpr wchar_t kNoRoomText[] = L"アイコンを作るためのリソースが足りません。";
// The file of the icons on show has changed or been replaced since it was loaded.
inline constexpr wchar_t kFileChangedText[] =
    L"ファイルは読み込んだ後に変更されています。開き直してから保存してください。";
// Another program holds the clipboard.
inline constexpr wchar_t kClipboardText[] = L"クリップボードを開けませんでした。";
// A recent file's path could not be shortened for its menu item.
inline constexpr wchar_t kCompactPathText[] = L"パスの省略表記を取得できませんでした。";
// The description of an error that carries none of its own.
inline constexpr wchar_t kOutOfMemoryText[] = L"メモリが不足しています。";
inline constexpr wchar_t kUnexpectedErrorText[] = L"予期しないエラーが発生しました。";
// A system error code without a text: this, the code, and ")".
inline constexpr wchar_t kUnknownErrorText[] = L"不明なエラーが発生しました。(";

}  // namespace tavolin
