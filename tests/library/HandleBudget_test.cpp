// The handle budget on the live system: what the process holds is counted (under Wine, which
// does not answer GetGuiResources, by the handle tables), and a load that wants more icons
// than the room left is refused before it makes them.
#include "library/HandleBudget_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "common/RaisedError.h"
#include "common/Win32Handles.h"
#include "common/mdlAPIBase.h"

namespace tavolin {
namespace {

std::vector<UniqueIcon> MakeIcons(int count) {
    std::vector<UniqueIcon> icons;
    std::vector<std::uint8_t> color(32 * 32 * 4, 0x80), mask(32 * 32 / 8, 0);
    for (int i = 0; i < count; ++i)
        icons.emplace_back(CreateIcon(nullptr, 32, 32, 1, 32, mask.data(), color.data()));
    return icons;
}

TEST(HandleBudget, CountsTheIconsTheProcessMakes) {
    const HandleCounts before = HandlesInUse();
    std::vector<UniqueIcon> icons = MakeIcons(100);
    const HandleCounts during = HandlesInUse();
    EXPECT_EQ(during.user - before.user, 100);  // one window-system object per icon
    EXPECT_GE(during.gdi - before.gdi, 100);    // and its bitmaps
    icons.clear();
    EXPECT_EQ(HandlesInUse().user, before.user);
    const HandleCounts room = RoomForHandles();
    const HandleCounts quota = HandleQuotas();
    EXPECT_EQ(room.user, quota.user - before.user - kHandleReserve);
    EXPECT_GT(room.gdi, 0);
}

TEST(HandleBudget, ALoadOfMoreIconsThanTheRoomIsRefusedBeforeItStarts) {
    const HandleCounts room = RoomForHandles();
    try {
        IconHandleBudget budget(room.user + 1);
        ADD_FAILURE() << "a load of " << room.user + 1 << " icons was let through";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number, ErrApiCallFailed);
        EXPECT_EQ(e.Description, GetSystemErrorText(ERROR_NO_MORE_USER_HANDLES));
    }
    // A load that fits is let through and counts what it makes.
    IconHandleBudget budget(1000);
    std::vector<UniqueIcon> icons = MakeIcons(100);
    for (std::size_t i = 0; i < icons.size(); ++i) budget.Made();
}

// Every Wine prefix has this key; Windows has none.
bool PrefixHasWineKey() {
    UniqueKey key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Wine", 0, KEY_READ, key.put()) ==
           ERROR_SUCCESS;
}

// Wine's tables are read only under Wine. The Windows way, taken here under Wine (which does
// not answer GetGuiResources), finds no answer and fails; it does not count another way.
TEST(HandleBudget, CountsWinesTablesOnlyUnderWineAndTakesWindowsSilenceAsAFailure) {
    const bool wine = PrefixHasWineKey();
    ASSERT_EQ(SystemHandleCounting(), wine ? HandleCounting::Wine : HandleCounting::Windows);
    if (!wine) GTEST_SKIP() << "the Windows way is the system's own here, and answers";
    ASSERT_EQ(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), 0u);

    const auto expectFailedCall = [](auto&& count, const char* what) {
        try {
            count();
            ADD_FAILURE() << what << " counted without an answer from GetGuiResources";
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.Number, ErrApiCallFailed) << what;
        }
    };
    expectFailedCall([] { HandlesInUse(HandleCounting::Windows); }, "HandlesInUse");
    expectFailedCall([] { GdiObjectsInUse(HandleCounting::Windows); }, "GdiObjectsInUse");
    expectFailedCall([] { IconHandleBudget budget(1000, HandleCounting::Windows); },
                     "a budget of 1000 icons");
    // A load small enough for the reserve asks nothing.
    IconHandleBudget small(10, HandleCounting::Windows);
    small.Made();
    // The prefix keeps no quotas, so the Windows way takes Windows's default, not Wine's tables.
    EXPECT_EQ(HandleQuotas(HandleCounting::Windows).user, 10000);
    EXPECT_EQ(HandleQuotas(HandleCounting::Windows).gdi, 10000);
}

TEST(HandleBudget, ErrorsOfAFullSystemAreKnownAsSuch) {
    for (const DWORD error :
         std::initializer_list<DWORD>{ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY,
                                      ERROR_NO_MORE_USER_HANDLES, ERROR_NOT_ENOUGH_QUOTA})
        EXPECT_TRUE(IsOutOfResources(error)) << error;
    for (const DWORD error :
         std::initializer_list<DWORD>{0, ERROR_INVALID_PARAMETER, ERROR_FILE_NOT_FOUND})
        EXPECT_FALSE(IsOutOfResources(error)) << error;
}

}  // namespace
}  // namespace tavolin
