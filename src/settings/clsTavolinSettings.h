// Everything the viewer remembers while it runs. Nothing is saved: each run starts from
// the defaults with an empty history.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "settings/DisplaySizes.h"

namespace tavolin {

class clsTavolinSettings {
  public:
    static constexpr int kHistorySlots = 5;

    clsTavolinSettings();

    void DispWidth(std::int32_t nValue) { dispWidth_ = nValue; }
    std::int32_t DispWidth() const { return dispWidth_; }
    void DispHeight(std::int32_t nValue) { dispHeight_ = nValue; }
    std::int32_t DispHeight() const { return dispHeight_; }
    void Stretch(bool blnValue) { stretch_ = blnValue; }
    bool Stretch() const { return stretch_; }
    // Any non-zero value means large icons, so exactly one of the two menu items is checked.
    void IconSize(std::int32_t dwValue) { iconSize_ = dwValue != 0 ? 1 : 0; }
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
    std::int32_t dispWidth_ = kDefaultDisplaySize;
    std::int32_t dispHeight_ = kDefaultDisplaySize;
    bool stretch_ = true;
    std::int32_t iconSize_ = 1;
    std::uint32_t backColor_ = 0xFFFFFF;
    std::array<std::wstring, kHistorySlots> history_;
};

}  // namespace tavolin
