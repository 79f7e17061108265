#include "settings/clsTavolinSettings.h"

#include <algorithm>

#include "common/mdlGeneral.h"

namespace tavolin {
namespace {

int ClampSlot(std::int32_t nIndex) {
    return std::clamp<std::int32_t>(nIndex, 0, clsTavolinSettings::kHistorySlots - 1);
}

// Folds ASCII and the common letters beyond it (Latin-1, Latin Extended-A, Greek,
// Cyrillic, full-width Latin) the same on every platform; the C runtime's towlower
// folds only ASCII in the "C" locale.
wchar_t FoldLetter(wchar_t c) {
    const auto u = static_cast<unsigned>(c);
    const auto plus = [c](unsigned n) { return static_cast<wchar_t>(c + n); };
    if (u >= 'A' && u <= 'Z') return plus(32);
    if (u < 0xC0) return c;
    if (u <= 0xDE && u != 0xD7) return plus(32);
    if ((u >= 0x100 && u <= 0x12F) || (u >= 0x132 && u <= 0x137) || (u >= 0x14A && u <= 0x177))
        return u % 2 == 0 ? plus(1) : c;
    if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) return u % 2 == 1 ? plus(1) : c;
    if (u == 0x178) return static_cast<wchar_t>(0xFF);
    if (u >= 0x391 && u <= 0x3A9 && u != 0x3A2) return plus(32);
    if (u >= 0x400 && u <= 0x40F) return plus(80);
    if (u >= 0x410 && u <= 0x42F) return plus(32);
    if (u >= 0xFF21 && u <= 0xFF3A) return plus(32);
    return c;
}

std::wstring LowerCase(const std::wstring& text) {
    std::wstring lower(text);
    for (auto& c : lower) c = FoldLetter(c);
    return lower;
}

}  // namespace

clsTavolinSettings::clsTavolinSettings() {
    ResetDisplaySize();
    IconSize(kDefaultIconSize);
    Stretch(kDefaultStretch);
    BackColor(kDefaultBackColor);
    HistoryClear();
}

std::wstring clsTavolinSettings::HistoryItem(std::int32_t nIndex) const {
    return history_[ClampSlot(nIndex)];
}

void clsTavolinSettings::HistoryClear() {
    for (auto& slot : history_) slot.clear();
}

void clsTavolinSettings::HistoryAdd(const std::wstring& strItem) {
    const std::wstring wanted = LowerCase(strItem);
    for (int i = 0; i < kHistorySlots; ++i) {
        if (LowerCase(history_[i]) == wanted) {
            HistoryRemove(i);
            break;
        }
    }
    for (int j = kHistorySlots - 1; j >= 1; --j) history_[j] = history_[j - 1];
    history_[0] = TrimBlanks(strItem);
}

void clsTavolinSettings::HistoryRemove(std::int32_t nIndex) {
    for (int k = ClampSlot(nIndex); k < kHistorySlots - 1; ++k) history_[k] = history_[k + 1];
    history_[kHistorySlots - 1].clear();
}

}  // namespace tavolin
