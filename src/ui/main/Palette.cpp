#include "ui/main/Palette.h"

#include <array>

#include "common/RaisedError.h"

namespace tavolin {
namespace {

struct PaletteEntry {
    std::uint32_t color;
    std::wstring_view caption;
};

// The order is the one of the classic sixteen-colour palette: the dark colours, the two
// greys, then the bright ones, white last.
constexpr std::array<PaletteEntry, kPaletteSize> kPalette = {{
    {0x000000, L"黒"},
    {0x800000, L"暗い青"},
    {0x008000, L"暗い緑"},
    {0x808000, L"暗いシアン"},
    {0x000080, L"暗い赤"},
    {0x800080, L"暗いマゼンタ"},
    {0x008080, L"暗い黄"},
    {0xC0C0C0, L"暗い白"},
    {0x808080, L"灰色"},
    {0xFF0000, L"青"},
    {0x00FF00, L"緑"},
    {0xFFFF00, L"シアン"},
    {0x0000FF, L"赤"},
    {0xFF00FF, L"マゼンタ"},
    {0x00FFFF, L"黄"},
    {0xFFFFFF, L"白"},
}};

const PaletteEntry& Entry(int n) {
    if (n < 0 || n >= kPaletteSize) RaiseStandardError(ErrSubscriptOutOfRange);
    return kPalette[static_cast<size_t>(n)];
}

}  // namespace

std::uint32_t PaletteColor(int n) {
    return Entry(n).color;
}

std::wstring_view PaletteCaption(int n) {
    return Entry(n).caption;
}

}  // namespace tavolin
