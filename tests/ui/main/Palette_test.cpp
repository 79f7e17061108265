#include "ui/main/Palette.h"

#include <gtest/gtest.h>

#include <set>

#include "common/RaisedError.h"

namespace tavolin {
namespace {

struct PaletteCase {
    int n;
    std::uint32_t color;
    const wchar_t* caption;
};

// Colour values are 0x00BBGGRR: "暗い青" is blue 128, so 0x800000.
constexpr PaletteCase kPalette[] = {
    {0, 0x000000, L"黒"},         {1, 0x800000, L"暗い青"},    {2, 0x008000, L"暗い緑"},
    {3, 0x808000, L"暗いシアン"}, {4, 0x000080, L"暗い赤"},    {5, 0x800080, L"暗いマゼンタ"},
    {6, 0x008080, L"暗い黄"},     {7, 0xC0C0C0, L"暗い白"},    {8, 0x808080, L"灰色"},
    {9, 0xFF0000, L"青"},         {10, 0x00FF00, L"緑"},       {11, 0xFFFF00, L"シアン"},
    {12, 0x0000FF, L"赤"},        {13, 0xFF00FF, L"マゼンタ"}, {14, 0x00FFFF, L"黄"},
    {15, 0xFFFFFF, L"白"},
};

TEST(Palette, EveryEntryHasItsColourAndCaption) {
    ASSERT_EQ(std::size(kPalette), static_cast<size_t>(kPaletteSize));
    std::set<std::uint32_t> colours;
    for (const PaletteCase& c : kPalette) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(PaletteColor(c.n), c.color);
        EXPECT_EQ(PaletteCaption(c.n), c.caption);
        colours.insert(PaletteColor(c.n));
    }
    EXPECT_EQ(colours.size(), 16u) << "each colour names one entry, so one check mark at most";
}

TEST(Palette, EntriesOutsideTheTableRaiseError9) {
    for (int n : {-1, 16, 32767}) {
        SCOPED_TRACE(n);
        try {
            PaletteColor(n);
            FAIL() << "no error";
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.Number, ErrSubscriptOutOfRange);
        }
        EXPECT_THROW(PaletteCaption(n), RaisedError);
    }
}

}  // namespace
}  // namespace tavolin
