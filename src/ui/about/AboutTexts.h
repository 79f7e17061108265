// The about box's own texts and its System Information launcher's, each written once here;
// texts that other folders show too stand in common/MessageTexts.h.
#pragma once

namespace tavolin {

// The box: its caption after the application title, the version line before the version
// text, its two buttons, and the error of a box that cannot be shown at all.
inline constexpr wchar_t kAboutCaptionSuffix[] = L" のバージョン情報";
inline constexpr wchar_t kAboutVersionPrefix[] = L"Version ";
inline constexpr wchar_t kAboutOKText[] = L"OK";
inline constexpr wchar_t kAboutSystemInfoText[] = L"システム情報(&S)...";
inline constexpr wchar_t kCannotShowAboutText[] = L"バージョン情報を表示できません。";

// The one warning the user sees when System Information cannot be started.
inline constexpr wchar_t kSystemInfoUnavailableText[] = L"現時点ではシステム情報を使用できません。";
// What kept it from starting, never shown by itself: a recorded path whose environment
// references could not be expanded, a registry value of a type that holds no text, a program
// the system would not start.
inline constexpr wchar_t kCannotExpandPathText[] = L"パスを展開できませんでした。";
inline constexpr wchar_t kRegistryTypeText[] =
    L"システムレジストリの値のデータがサポートされない種類です。";
inline constexpr wchar_t kCannotStartProgramText[] = L"プログラムを起動できませんでした。";

}  // namespace tavolin
