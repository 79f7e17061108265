// Everything the viewer remembers while it runs. Nothing is saved: each run starts from
// the defaults with an empty history.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "settings/DisplaySizes.h"

namespace tavolin {

// The two values of IconSize.
inline constexpr std::int32_t kIconSizeLarge = 1;
inline constexpr std::int32_t kIconSizeSmall = 0;

// What each run starts with; the display size's default stands with the display sizes.
inline constexpr std::int32_t kDefaultIconSize = kIconSizeLarge;
inline constexpr bool kDefaultStretch = true;
inline constexpr std::uint32_t kDefaultBackColor = 0xFFFFFF;  // white

class clsTavolinSettings {
  public:
    static constexpr int kHistorySlots = 5;

    clsTavolinSettings();

    void DispWidth(std::int32_t nValue) { dispWidth_ = nValue; }
    std::int32_t DispWidth() const { return dispWidth_; }
    void DispHeight(std::int32_t nValue) { dispHeight_ = nValue; }
    std::int32_t DispHeight() const { return dispHeight_; }
    // The display size each run starts with, kDefaultDisplaySize square; the main window
    // sets it again while it initialises.
    void ResetDisplaySize() {
        DispWidth(kDefaultDisplaySize);
        DispHeight(kDefaultDisplaySize);
    }
    void Stretch(bool blnValue) { stretch_ = blnValue; }
    bool Stretch() const { return stretch_; }
    // Any non-zero value means large icons, so exactly one of the two menu items is checked.
    void IconSize(std::int32_t dwValue) {
        iconSize_ = dwValue != 0 ? kIconSizeLarge : kIconSizeSmall;
    }
    std::int32_t IconSize() const { return iconSize_; }
    void BackColor(std::uint32_t dwValue) { backColor_ = dwValue; }
    std::uint32_t BackColor() const { return backColor_; }

    // Indexes outside 0 to 4 are clamped into that range.
    std::wstring HistoryItem(std::int32_t nIndex) const;
    void HistoryClear();
    // Moves the item to the top, dropping an earlier entry that differs only in letter case.
    void HistoryAdd(const std::wstring& strItem);
    void HistoryRemove(std::int32_t nIndex);

  private:
    // Set by the constructor.
    std::int32_t dispWidth_;
    std::int32_t dispHeight_;
    bool stretch_;
    std::int32_t iconSize_;
    std::uint32_t backColor_;
    std::array<std::wstring, kHistorySlots> history_;
};

}  // namespace tavolin
