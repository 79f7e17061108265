#include "settings/clsTavolinSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavolin {
namespace {

using Slots = std::vector<std::wstring>;

Slots HistoryOf(const clsTavolinSettings& s) {
    Slots slots;
    for (int i = 0; i < clsTavolinSettings::kHistorySlots; ++i) slots.push_back(s.HistoryItem(i));
    return slots;
}

clsTavolinSettings WithHistory(const Slots& addedOldestFirst) {
    clsTavolinSettings s;
    for (const auto& item : addedOldestFirst) s.HistoryAdd(item);
    return s;
}

TEST(clsTavolinSettings, StartsWithTheDefaultsAndAnEmptyHistory) {
    clsTavolinSettings s;
    EXPECT_EQ(s.DispWidth(), 96);
    EXPECT_EQ(s.DispHeight(), 96);
    EXPECT_TRUE(s.Stretch());
    EXPECT_EQ(s.IconSize(), 1);
    EXPECT_EQ(s.BackColor(), 0xFFFFFFu);
    EXPECT_EQ(HistoryOf(s), Slots(5));
}

TEST(clsTavolinSettings, IconSizeStoresOneForAnyNonZeroValue) {
    const struct { int in, want; } cases[] = {{0, 0}, {1, 1}, {5, 1}, {-1, 1}, {INT32_MIN, 1}};
    for (const auto& c : cases) {
        clsTavolinSettings s;
        s.IconSize(c.in);
        EXPECT_EQ(s.IconSize(), c.want) << c.in;
    }
}

TEST(clsTavolinSettings, OtherSettersStoreTheirValueUnchecked) {
    clsTavolinSettings s;
    s.DispWidth(0);
    s.DispHeight(-7);
    s.BackColor(0x8000000F);
    s.Stretch(false);
    EXPECT_EQ(s.DispWidth(), 0);
    EXPECT_EQ(s.DispHeight(), -7);
    EXPECT_EQ(s.BackColor(), 0x8000000Fu);
    EXPECT_FALSE(s.Stretch());
}

TEST(clsTavolinSettings, HistoryItemClampsItsIndex) {
    const auto s = WithHistory({L"A", L"B", L"C", L"D", L"E"});
    EXPECT_EQ(s.HistoryItem(-3), L"E");
    EXPECT_EQ(s.HistoryItem(7), L"A");
}

TEST(clsTavolinSettings, HistoryAddSequences) {
    const struct {
        const char* name;
        Slots added;  // oldest first
        Slots want;   // slot 0 first
    } cases[] = {
        {"three in order", {L"A", L"B", L"C"}, {L"C", L"B", L"A", L"", L""}},
        {"six keep the last five",
         {L"1", L"2", L"3", L"4", L"5", L"6"},
         {L"6", L"5", L"4", L"3", L"2"}},
        {"other letter case replaces", {L"A", L"B", L"C", L"c"}, {L"c", L"B", L"A", L"", L""}},
        {"middle entry moves to the top",
         {L"A", L"B", L"C", L"D", L"E", L"B"},
         {L"B", L"E", L"D", L"C", L"A"}},
        {"top entry again keeps the order", {L"A", L"B", L"B"}, {L"B", L"A", L"", L"", L""}},
        {"last entry moves up",
         {L"A", L"B", L"C", L"D", L"E", L"a"},
         {L"a", L"E", L"D", L"C", L"B"}},
        {"case folding beyond ASCII",
         {L"C:\\Ärger.ico", L"x", L"c:\\ärger.ico"},
         {L"c:\\ärger.ico", L"x", L"", L"", L""}},
        {"Cyrillic and full-width letters fold",
         {L"C:\\Файл\\ＡＢ.ico", L"c:\\файл\\ａｂ.ico"},
         {L"c:\\файл\\ａｂ.ico", L"", L"", L"", L""}},
        {"no folding across different letters",
         {L"C:\\a.ico", L"C:\\á.ico"},
         {L"C:\\á.ico", L"C:\\a.ico", L"", L"", L""}},
        {"slot 0 is trimmed", {L"  C:\\a.ico  "}, {L"C:\\a.ico", L"", L"", L"", L""}},
    };
    for (const auto& c : cases) EXPECT_EQ(HistoryOf(WithHistory(c.added)), c.want) << c.name;
}

TEST(clsTavolinSettings, HistoryAddSearchesWithTheUntrimmedItem) {
    // The untrimmed item matches no slot, so nothing is removed and the trimmed copy
    // stands beside its twin.
    auto s = WithHistory({L"A", L"B"});
    s.HistoryAdd(L" A ");
    EXPECT_EQ(HistoryOf(s), (Slots{L"A", L"B", L"A", L"", L""}));
}

TEST(clsTavolinSettings, HistoryAddOfEmptyTextRemovesTheFirstEmptySlot) {
    auto s = WithHistory({L"A", L"B"});
    s.HistoryAdd(L"");
    EXPECT_EQ(HistoryOf(s), (Slots{L"", L"B", L"A", L"", L""}));
}

TEST(clsTavolinSettings, HistoryRemoveClosesTheGap) {
    const struct {
        int index;
        Slots want;
    } cases[] = {
        {1, {L"E", L"C", L"B", L"A", L""}},
        {9, {L"E", L"D", L"C", L"B", L""}},
        {-2, {L"D", L"C", L"B", L"A", L""}},
        {4, {L"E", L"D", L"C", L"B", L""}},
    };
    for (const auto& c : cases) {
        auto s = WithHistory({L"A", L"B", L"C", L"D", L"E"});
        s.HistoryRemove(c.index);
        EXPECT_EQ(HistoryOf(s), c.want) << c.index;
    }
}

}  // namespace
}  // namespace tavolin
