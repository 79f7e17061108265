// The program's own message texts: the words of its errors and its one warning, each
// written once here. The runtime's error texts (6, 9, 335) stand with RaisedError; menu
// captions with the menu tree and the palette.
#pragma once

namespace tavolin {

// An icon could not be extracted, read, drawn or written, and the system left no code.
inline constexpr wchar_t kNoIconText[] = L"アイコンを取得できませんでした。";
// A load would need more window-system or graphics objects than the process may still make,
// and the system left no code.
inline constexpr wchar_t kNoRoomText[] = L"アイコンを作るためのリソースが足りません。";
// Another program holds the clipboard.
inline constexpr wchar_t kClipboardText[] = L"クリップボードを開けませんでした。";
// A recent file's path could not be shortened for its menu item.
inline constexpr wchar_t kCompactPathText[] = L"パスの省略表記を取得できませんでした。";
// The about box: its caption after the application title, the version line before the
// version text, its two buttons, and the error of a box that cannot be shown at all.
inline constexpr wchar_t kAboutCaptionSuffix[] = L" のバージョン情報";
inline constexpr wchar_t kAboutVersionPrefix[] = L"Version ";
inline constexpr wchar_t kAboutOKText[] = L"OK";
inline constexpr wchar_t kAboutSystemInfoText[] = L"システム情報(&S)...";
inline constexpr wchar_t kCannotShowAboutText[] = L"バージョン情報を表示できません。";
// A recorded path of System Information whose environment references could not be expanded.
inline constexpr wchar_t kCannotExpandPathText[] = L"パスを展開できませんでした。";
// The warning of the about box when System Information cannot be started.
inline constexpr wchar_t kSystemInfoUnavailableText[] = L"現時点ではシステム情報を使用できません。";
// The description of an error that carries none of its own.
inline constexpr wchar_t kOutOfMemoryText[] = L"メモリが不足しています。";
inline constexpr wchar_t kUnexpectedErrorText[] = L"予期しないエラーが発生しました。";
// A system error code without a text: this, the code, and ")".
inline constexpr wchar_t kUnknownErrorText[] = L"不明なエラーが発生しました。(";

}  // namespace tavolin
